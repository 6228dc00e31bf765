// Constraint and character objects.
#include "writers/common/character_fields.h"
#include "writers/common/writer_options.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include "core/alloc.h"
#include "core/vector.h"
#include "geometry/character.h"
#include "geometry/constraint.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "nodes/limits.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "object/property.h"
#include "scene/document.h"
#include "scene/scene.h"

namespace orvan {

// Writes the constraints found among a document's sources, each as one "Constraint" block, with
// characters treated as a kind of constraint. Two independent options decide which members are
// handed on; the block is then opened, filled with common fields and properties, and for a
// character completed with its own fields and links. All output goes to the shared mFieldFile, so
// a nested step must run before its block is closed. None of the methods returns a result: refused
// allocations are found by comparing with the failure count taken at the start.
void FbxWriter7Impl::WriteConstraints(FbxDocument* document) {
    if (!document) return;
    const uint64_t failures = FbxAllocationFailureCount();
    const bool characters = FbxWriterBoolOption(mIOSettings, fbx_option::kCharacter, true);
    const bool constraints = FbxWriterBoolOption(mIOSettings, fbx_option::kConstraint, true);
    // The scene held by the writer comes first. Without it the document itself is used if it is a
    // scene; for another kind of document the cast gives null, and that null travels on to the
    // character links.
    FbxScene* scene = mScene ? mScene : FbxCast<FbxScene>(document);
    const FbxCriteria criteria = FbxCriteria::ObjectType(FbxConstraint::ClassId);
    const FbxProperty& root = document->GetRootProperty();
    const int count = root.GetSrcObjectCountByCriteria(criteria);
    for (int i = 0; i < count; ++i) {
        FbxConstraint* constraint = FbxCast<FbxConstraint>(root.GetSrcObjectByCriteria(criteria, i));
        if (!constraint) continue;
        const bool isCharacter = constraint->GetConstraintType() == FbxConstraint::eCharacter;
        // Neither option covers the other: with constraints off and characters on, a character is
        // still written.
        if (isCharacter ? characters : constraints) WriteConstraint(constraint, scene);
    }
    ReportRefusedAllocations(failures);
}

void FbxWriter7Impl::WriteConstraint(FbxConstraint* constraint, FbxScene* scene) {
    const char* subclass = constraint ? constraint->GetTypeName() : nullptr;
    // A refused header returns before the block is begun, so no block end is owed.
    if (!constraint || !WriteObjectHeader(constraint, "Constraint", subclass)) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", subclass);
    file.FieldWriteNamedInt("MultiLayer", 0);
    // Only a real character has the link records the character block reads.
    FbxCharacter* character =
        constraint->GetConstraintType() == FbxConstraint::eCharacter ? FbxCast<FbxCharacter>(constraint) : nullptr;
    if (character) {
        // Characters of older versions carry their roll values in the older
        // convention, which readers recognise by the missing version.
        if (character->GetVersion() >= FbxCharacter::kCurrentVersion)
            file.FieldWriteNamedInt("Version", character->GetVersion());
        WritePropertiesWithProgress(character);
        WriteCharacterBlock(character, scene);
    } else {
        WritePropertiesWithProgress(constraint);
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void FbxWriter7Impl::WriteCharacterBlock(FbxCharacter* character, FbxScene* scene) {
    if (!character) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteNamedInt("CHARACTERIZE", 1);
    file.FieldWriteNamedInt("LOCK_XFORM", 0);
    file.FieldWriteNamedInt("LOCK_PICK", 0);
    FbxWriteCharacterLinkBlocks(file, character, scene);
}

}  // namespace orvan
