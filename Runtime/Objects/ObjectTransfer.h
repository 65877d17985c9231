#pragma once
// The glue between an Object class's one transfer routine and the six transfer operations. In the
// class body:
//     ZENTU_DECLARE_OBJECT_TRANSFERS(MyClass, MyBase)
// and in its .cpp, after the routine:
//     ZENTU_IMPLEMENT_OBJECT_TRANSFERS(MyClass)
// The routine begins with Super::Transfer(transfer), then transfers its own fields in declaration order.
#include "Runtime/Serialization/TransferKindsAll.h"

// Type-tree generation and type-tree-driven reading add the root level: "Base" with the class name.
template <class T>
void TransferObjectTypeTree(T& object, TypeTreeBuilder& builder)
{
    builder.EnterField("Base", object.GetClassName(), &object, kNoTransferMetaFlags);
    object.Transfer(builder);
    builder.LeaveField();
}

template <class T>
void TransferObjectSafeRead(T& object, SafeReader& reader)
{
    if (reader.EnterField("Base", object.GetClassName(), nullptr, true) == SafeReader::kFieldMissing)
        return;
    object.Transfer(reader);
    reader.LeaveField();
}

#define ZENTU_DECLARE_OBJECT_TRANSFERS(Class, Base)                 \
public:                                                             \
    typedef Base Super;                                             \
    void TransferStreamedWrite(StreamedWriter& transfer) override;  \
    void TransferStreamedRead(StreamedReader& transfer) override;   \
    void TransferRemapPPtrs(PPtrRemapper& transfer) override;       \
    void TransferTypeTree(TypeTreeBuilder& transfer) override;      \
    void TransferSwappedRead(SwappedReader& transfer) override;     \
    void TransferSafeRead(SafeReader& transfer) override;           \
    template <class TransferFunction>                               \
    void Transfer(TransferFunction& transfer);

#define ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Class)                                                        \
    void Class::TransferStreamedWrite(StreamedWriter& transfer) { Transfer(transfer); }               \
    void Class::TransferStreamedRead(StreamedReader& transfer) { Transfer(transfer); }                \
    void Class::TransferRemapPPtrs(PPtrRemapper& transfer) { Transfer(transfer); }                    \
    void Class::TransferTypeTree(TypeTreeBuilder& transfer) { TransferObjectTypeTree(*this, transfer); } \
    void Class::TransferSwappedRead(SwappedReader& transfer) { Transfer(transfer); }                  \
    void Class::TransferSafeRead(SafeReader& transfer) { TransferObjectSafeRead(*this, transfer); }   \
    ZENTU_INSTANTIATE_TRANSFER(Class)
