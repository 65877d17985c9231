/*
 * Hands the members of the four curve records to a transfer object under their stored names. The
 * calls run in stored order, which differs from the order the structs declare, so moving a call
 * changes what reads by position expect. The cached hash is not passed.
 */
#include "Runtime/Animation/ClipCurves.h"

#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Serialization/AnimationCurveTransfer.h"
#include "Runtime/Serialization/TransferKindsAll.h"

template <class TransferFunction>
void Vector3Curve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(path, "path");
}

template <class TransferFunction>
void FloatCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    transfer.Transfer(classID, "classID");
    transfer.Transfer(script, "script");
}

template <class TransferFunction>
void PPtrKeyframe::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    transfer.Transfer(value, "value");
}

template <class TransferFunction>
void PPtrCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    transfer.Transfer(classID, "classID");
    transfer.Transfer(script, "script");
}

// The Transfer templates are defined in this source file, so a record not instantiated here has no
// bodies for other sources to link against.
ZENTU_INSTANTIATE_TRANSFER(Vector3Curve)
ZENTU_INSTANTIATE_TRANSFER(FloatCurve)
ZENTU_INSTANTIATE_TRANSFER(PPtrKeyframe)
ZENTU_INSTANTIATE_TRANSFER(PPtrCurve)
