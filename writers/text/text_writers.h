#pragma once

namespace orvan {

/// Binds the factories of the DXF and OBJ formats in the writer registry;
/// called once at start-up.
void FbxBindTextWriters();

}  // namespace orvan
