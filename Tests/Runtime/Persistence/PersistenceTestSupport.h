#pragma once
// What the asset-file and persistent-manager tests share: the object model set up once per program the
// way engine start-up does it, a test asset class with fields of every kind the files carry, a fresh
// temporary folder per test, and a builder of raw file bytes for the older layouts the writer does not
// produce.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

// Registered as class 49 (TextAsset): a named object with a number, a float, a list, a plain reference
// and a reference resolved while it is read. s_ExtraField adds a field in front of m_Value, which gives
// files written with it another layout than the current code's.
class TestAsset : public NamedObject
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(TestAsset, NamedObject)

public:
    TestAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassTextAsset; }
    void Reset() override;
    void Awake(AwakeMode mode) override;
    void PrepareAfterRead() override;
    // Counts, and says whether Awake had run yet: the load repair must come first.
    void CheckConsistency() override { m_ConsistencyChecks.push_back(!m_AwakeModes.empty()); }

    int32_t m_Value = 0;
    float m_Scale = 0;
    std::vector<int32_t> m_List;
    PPtr<Object> m_Link;
    ImmediatePtr<Object> m_Immediate;

    int m_ResetCount = 0;
    int m_PostReadCount = 0;
    std::vector<int> m_AwakeModes;
    std::vector<bool> m_ConsistencyChecks; // one entry per check: awakened already?

    static inline bool s_ExtraField = false;
    // Called from PrepareAfterRead when set.
    static inline std::function<void(TestAsset&)> s_OnPostRead;
    // Called by a reading transfer after m_Value was read, while the object's data is being read.
    static inline std::function<void(TestAsset&)> s_DuringRead;
};

template <>
struct ObjectClassTraits<TestAsset>
{
    static constexpr int kClassID = kClassTextAsset;
    static const char* GetPPtrTypeString() { return "PPtr<TextAsset>"; }
};

// A named asset answering a chosen class ID (the classes whose real implementations live in other
// subsystems): Material, Texture2D, Shader, MonoScript and Font are registered with it.
template <int kID>
class TestNamedAsset : public NamedObject
{
public:
    TestNamedAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kID; }
    void PrepareAfterRead() override;
};

// Registered as class 114 (MonoBehaviour): a component with no fields of its own.
class TestBehaviour : public Component
{
public:
    TestBehaviour(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassMonoBehaviour; }
};

// Instance IDs of test objects in the order their data was read.
std::vector<int>& ReadOrder();

// A new test asset with a run-time instance ID.
TestAsset* NewTestAsset(const char* name, int32_t value);

// A fresh empty folder under the system's temporary folder, removed when the test ends.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    std::string Path(const char* name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

// Little-endian (or, swapped, big-endian) bytes of a hand-made metadata block or object.
class RawBytes
{
public:
    explicit RawBytes(bool bigEndian = false) : m_BigEndian(bigEndian) {}
    RawBytes& U8(uint8_t value);
    RawBytes& U16(uint16_t value);
    RawBytes& I32(int32_t value);
    RawBytes& I64(int64_t value);
    RawBytes& String(const char* text);
    RawBytes& Bytes(const std::vector<uint8_t>& bytes);
    RawBytes& AlignTo(size_t multiple);
    std::vector<uint8_t>& Data() { return m_Bytes; }
    size_t Size() const { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
    bool m_BigEndian;
};

// The header: four big-endian words and the byte-order byte.
std::vector<uint8_t> MakeHeader(uint32_t metadataSize, uint32_t fileSize, uint32_t version, uint32_t dataOffset,
                                uint8_t byteOrder);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// The test implementations of the asset classes these tests read and write (TextAsset, Material,
// Texture2D, Shader, MonoScript, Font, MonoBehaviour); part of a test program's class registration.
void AttachPersistenceTestClasses();

// The object model's start-up with the file system around it: created before, destroyed after.
class PersistenceEnvironment : public ObjectModelEnvironment
{
public:
    using ObjectModelEnvironment::ObjectModelEnvironment;
    void SetUp() override;
    void TearDown() override;
};
