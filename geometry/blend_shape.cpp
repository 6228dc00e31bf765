/*
 * Keeps the channels of a blend shape purely as connections: a channel belongs to it while it is a
 * source of the root property, and the deformed geometry is found as a destination, so no list is
 * stored here. Adding, removing, counting and indexing go through that property, filtered by class
 * where needed. Copying and cloning both drop the present channels, copy the base part, then
 * connect a duplicate of each source channel in order. A channel that cannot be made or connected
 * is left out, so the result may hold fewer than its source.
 */
#include "geometry/blend_shape.h"

#include "core/string_list.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/geometry.h"
#include "object/clone_manager.h"
#include "object/criteria.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxBlendShape::ClassId;

FbxBlendShape* FbxBlendShape::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxBlendShape*>(FbxCreateInManager(ClassId, manager, name));
}

FbxBlendShape* FbxBlendShape::Create(FbxObject* container, const char* name) {
    return static_cast<FbxBlendShape*>(FbxCreateInContainer(ClassId, container, name));
}

FbxObject* FbxBlendShape::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxBlendShape>(manager, name, from);
}

void FbxBlendShape::GetTypeFlags(FbxStringList& flags) const { (void)flags.Add("Deformer"); }  // void interface: short when memory runs out

FbxObject& FbxBlendShape::Copy(const FbxObject& other) {
    // Tested before the channels are dropped: a self-copy would otherwise disconnect the very
    // channels it is about to read.
    if (!IsDistinctSameClass(&other)) return *this;
    const FbxBlendShape& source = static_cast<const FbxBlendShape&>(other);
    RemoveAllChannels();
    FbxDeformer::Copy(other);
    for (int i = 0; i < source.GetChannelCount(); ++i) {
        // The lookup can come back empty when memory runs out mid-loop.
        const FbxBlendShapeChannel* from = source.GetChannel(i);
        if (!from) continue;
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(GetManager(), "");
        if (!channel) continue;
        channel->Copy(*from);
        if (!AddChannel(channel)) channel->Destroy();
    }
    return *this;
}

FbxObject* FbxBlendShape::Clone(int cloneType, FbxObject* container, FbxObjectMap* cloneSet) const {
    // The channels are duplicated here for type 0 only; other types are left to the base class.
    if (cloneType != 0) return FbxDeformer::Clone(cloneType, container, cloneSet);
    FbxManager* manager = GetManager();
    FbxObject* made = manager ? manager->CreateObjectOfClass(GetRuntimeClassId(), GetName(), container) : nullptr;
    FbxBlendShape* clone = FbxCast<FbxBlendShape>(made);
    if (!clone) {
        if (made) made->Destroy();
        return nullptr;
    }
    clone->RemoveAllChannels();
    // The base is called by name because this class's own Copy would duplicate the channels too: a
    // source with two would end up with four after the loop below.
    clone->FbxDeformer::Copy(*this);
    for (int i = 0; i < GetChannelCount(); ++i) {
        FbxBlendShapeChannel* channel = GetChannel(i);
        if (!channel) continue;  // the lookup failed for want of memory
        FbxObject* channelMade = channel->Clone(0, container, cloneSet);
        FbxBlendShapeChannel* channelClone = FbxCast<FbxBlendShapeChannel>(channelMade);
        if (!channelClone) {
            if (channelMade) channelMade->Destroy();
            continue;
        }
        if (!clone->AddChannel(channelClone)) {
            channelClone->Destroy(true);  // with the target shapes cloned for it
            continue;
        }
        if (cloneSet) {
            // Recorded only after the connection succeeded, so this loop enters no channel it has
            // just destroyed.
            FbxCloneEntry entry(2, 1, 0);
            entry.mClone = channelClone;
            cloneSet->Insert(channel, entry);
        }
    }
    return clone;
}

bool FbxBlendShape::AddChannel(FbxBlendShapeChannel* channel) {
    return channel && mRootProperty.ConnectSrcObject(channel);
}

// Disconnects without destroying, so the caller gets the channel back alive. Null means that
// nothing was disconnected.
FbxBlendShapeChannel* FbxBlendShape::RemoveChannel(FbxBlendShapeChannel* channel) {
    if (!channel || !mRootProperty.IsConnectedSrcObject(channel)) return nullptr;
    return mRootProperty.DisconnectSrcObject(channel) ? channel : nullptr;
}

int FbxBlendShape::GetChannelCount() const {
    return mRootProperty.GetSrcObjectCountByCriteria(FbxCriteria::ObjectType(FbxBlendShapeChannel::ClassId));
}

FbxBlendShapeChannel* FbxBlendShape::GetChannel(int index) const {
    // With three channels, 0 to 2 are valid; -1 and 3 give null. The connections are counted again
    // on each call.
    if (index < 0 || index >= GetChannelCount()) return nullptr;
    return static_cast<FbxBlendShapeChannel*>(mRootProperty.GetSrcObjectOfClass(FbxBlendShapeChannel::ClassId, index));
}

void FbxBlendShape::RemoveAllChannels() {
    mRootProperty.DisconnectAllSrcObjectByCriteria(FbxCriteria::ObjectType(FbxBlendShapeChannel::ClassId));
}

FbxGeometry* FbxBlendShape::GetGeometry() const {
    return static_cast<FbxGeometry*>(mRootProperty.GetDstObjectOfClass(FbxGeometry::ClassId));
}

bool FbxBlendShape::SetGeometry(FbxGeometry* geometry) { return FbxReplaceDestination(this, GetGeometry(), geometry); }

}  // namespace orvan
