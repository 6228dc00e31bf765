#pragma once

namespace orvan {

/// The base of every writer. Only what the FBX file layer asks of a writer is
/// here so far: whether its format was registered by the kit itself.
class FbxWriter {
public:
    virtual ~FbxWriter() = default;

    /// True when this writer's format was registered by the kit itself rather
    /// than by a plug-in module. No plug-in registry exists yet, so every
    /// writer is one of the kit's own.
    bool IsBuiltIn() const { return true; }
};

}  // namespace orvan
