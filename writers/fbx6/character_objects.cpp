// FBX 6 constraint blocks: characters with their characterization flags and
// links, parent-child constraints with the offsets of their first source.
#include "writers/common/character_fields.h"
#include "writers/fbx6/writer_fbx6_impl.h"

#include "core/vector.h"
#include "geometry/character.h"
#include "geometry/constraint.h"
#include "geometry/constraint_parent.h"
#include "io/fbx/field_file.h"

namespace orvan {

void FbxWriterFbx6Impl::WriteConstraint(FbxConstraint* constraint, FbxScene* scene) {
    if (!constraint || !WriteObjectHeader(constraint, "Constraint")) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", constraint->GetTypeName());
    file.FieldWriteNamedInt("MultiLayer", 0);
    WriteObjectPropertiesWithProgress(constraint);
    const int type = constraint->GetConstraintType();
    FbxCharacter* character = type == FbxConstraint::eCharacter ? FbxCast<FbxCharacter>(constraint) : nullptr;
    if (character) {
        // "LockXForm" and "LockPick" are not savable, so these fields are
        // the only place a file keeps them.
        file.FieldWriteNamedBool("CHARACTERIZE", character->Characterize.Get());
        file.FieldWriteNamedBool("LOCK_XFORM", character->LockXForm.Get());
        file.FieldWriteNamedBool("LOCK_PICK", character->LockPick.Get());
        FbxWriteCharacterLinkBlocks(file, character, scene);
    }
    FbxConstraintParent* parent = type == FbxConstraint::eParent ? FbxCast<FbxConstraintParent>(constraint) : nullptr;
    if (FbxObject* source = parent ? parent->GetConstraintSource(0) : nullptr) {
        const FbxVector4 rotation = parent->GetRotationOffset(source);
        const FbxVector4 translation = parent->GetTranslationOffset(source);
        file.FieldWriteNamedInt("Version", 101);
        file.FieldWriteBegin("Offset");
        file.FieldWriteDoubleN(rotation.mData, 3);
        file.FieldWriteDoubleN(translation.mData, 3);
        for (int i = 0; i < 3; ++i) file.FieldWriteDouble(0.0);
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

}  // namespace orvan
