#pragma once

#include "animation/curves/kfcurve.h"
#include "animation/curves/kfcurve_field_writer.h"

namespace orvan {

class KFCurveNode;

/// Key versions written into "KeyVer": below 4007 the keys go into one
/// letter-coded "Key" field, from 4007 on into parallel arrays.
enum KFCurveKeyVersion : int {
    kKFCurveKeyVersion4004 = 4004,
    kKFCurveKeyVersion4005 = 4005,
    kKFCurveKeyVersion4007 = 4007,
    kKFCurveKeyVersion4008 = 4008,
};

/// Writes `curve` at the file's current level: "Default", then (with keys
/// and not `onlyDefault`) "KeyVer", the keys in the layout of `keyVersion`
/// and the extrapolation blocks that differ from the default, then "Color"
/// when asked. The curve is not changed. False only when the key arrays
/// cannot be built in memory: the curve's fields then stop after "KeyVer"
/// and the caller must fail its save. Failures of the file itself stay
/// with the file's status.
bool KFCurveFbxStore(const KFCurve& curve, KFCurveFieldWriter& file, bool onlyDefault, bool withColor,
                     int keyVersion);

/// The array layout of the keys ("KeyTime" to "KeyAttrRefCount") with its
/// comments in ASCII files. Consecutive keys pointing to the same attribute
/// record make one stored attribute whose reference count is the length of
/// that run. False, with nothing written, when the arrays cannot be built.
bool KFCurveFbxStoreKeyArrays(const KFCurve& curve, KFCurveFieldWriter& file, int keyVersion);

/// Writes `node` as one field named `fieldName`: the node name (with
/// `shortNames` "T", "R" or "S" for the local transform data types), then a
/// block with "UserName", "TimeWarpID", the curve, every child as "Channel",
/// "LayerID", "LayerType" and the next layer as "LayerChannel". False when
/// some curve of the tree could not be stored.
bool KFCurveNodeStore(const KFCurveNode& node, KFCurveFieldWriter& file, bool onlyDefaults, bool shortNames,
                      bool noUserName, const char* fieldName, bool withColor, int keyVersion);

}  // namespace orvan
