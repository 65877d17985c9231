/*
 * Turns byte vectors into systems a test can light. The scene's constructor precomputes each
 * system, reads its three blobs back through memory streams and makes up albedo and emission for
 * it. AddTo queues those systems, one environment and two lights on a manager, and Output copies a
 * result out for comparison. The scene frees the read data in its destructor, so the pointers and
 * references it hands to a manager hold only while the scene lives.
 */
#pragma once
// What the GI kit's tests, the GI runtime's tests, the fuzz targets and the benchmarks share: a stream
// over bytes in memory, and a scene of precomputed corner systems read back through the kit's readers
// and handed to an update manager with albedo and a light.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/GlobalIllumination/EnlightenPrecompute.h"
#include "Platform/GlobalIllumination/EnlightenUpdateManager.h"

// Keeps a reference to the bytes, not a copy, so the vector has to outlive the stream and stay
// unchanged while it is read.
class MemoryGeoStream : public Geo::IGeoStream
{
public:
    explicit MemoryGeoStream(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    size_t Write(const void*, size_t, size_t) override { return 0; }
    // Copies whole elements only. With 10 bytes left, an element size of 4 and a count of 3, whole
    // becomes 2: 8 bytes are copied, the position moves by 8, 2 is returned and the stream turns
    // bad.
    size_t Read(void* destination, size_t elementSize, size_t count) override
    {
        if (elementSize == 0 || count == 0)
            return 0;
        // SetPosition accepts offsets beyond the end. The unsigned subtraction would wrap there,
        // so such a position counts as nothing left.
        const uint64_t left = m_Position < m_Bytes.size() ? m_Bytes.size() - m_Position : 0;
        const size_t whole = size_t(std::min<uint64_t>(left / elementSize, count));
        if (whole > 0)
            std::memcpy(destination, m_Bytes.data() + m_Position, whole * elementSize);
        m_Position += whole * elementSize;
        // One short read marks the stream bad for good: neither a later full read nor SetPosition
        // sets the flag again.
        m_Ok = m_Ok && whole == count;
        return whole;
    }
    uint64_t GetPosition() const override { return m_Position; }
    bool SetPosition(uint64_t offset) override
    {
        m_Position = offset;
        return true;
    }
    bool IsEof() const override { return false; }
    bool IsOk() const override { return m_Ok; }

private:
    const std::vector<uint8_t>& m_Bytes;
    uint64_t m_Position = 0;
    bool m_Ok = true;
};

// Precomputed systems read back, with albedo, owned for the lifetime of the scene.
class GIKitTestScene
{
public:
    GIKitTestScene(int systemCount, int size)
    {
        for (int i = 0; i < systemCount; ++i)
        {
            Entry entry;
            entry.guid = {uint64_t(i + 1), 0x5151u};
            Enlighten::PrecomputeCornerSystem(entry.guid, size, 4.0f, entry.files);
            MemoryGeoStream core(entry.files.radiosityCore), workspace(entry.files.inputWorkspace),
                visibility(entry.files.visibility);
            // The streams read out of entry.files, so the reading has to be done before the entry
            // is moved into m_Entries.
            entry.core = Enlighten::ReadRadSystemCore(core, 0);
            entry.workspace = Enlighten::ReadInputWorkspace(workspace, 4);
            entry.visibility = Enlighten::ReadVisibilityData(visibility);
            // A warm albedo that varies over the system, and a little emission in the first system.
            const size_t texels = size_t(entry.files.albedoSize) * size_t(entry.files.albedoSize);
            entry.albedo.resize(texels * 4);
            entry.emission.assign(texels * 4, 0);
            for (size_t t = 0; t < texels; ++t)
            {
                // The ranges stay inside a byte: red falls from 200 to 151, green rises from 150
                // to 189, blue lies between 100 and 189.
                entry.albedo[t * 4 + 0] = uint8_t(200 - t % 50);
                entry.albedo[t * 4 + 1] = uint8_t(150 + t % 40);
                entry.albedo[t * 4 + 2] = uint8_t(100 + (t * 7) % 90);
                if (i == 0 && t % 17 == 0)
                    entry.emission[t * 4] = 80;
            }
            // The move copies the three raw pointers. Entry has no destructor, so the local one
            // frees nothing and the scene's destructor stays the single owner.
            m_Entries.push_back(std::move(entry));
        }
    }
    ~GIKitTestScene()
    {
        for (Entry& entry : m_Entries)
        {
            Enlighten::FreeData(entry.core);
            Enlighten::FreeData(entry.workspace);
            Enlighten::FreeData(entry.visibility);
        }
    }

    // Adds every system with its albedo, an environment and a spot and a point light.
    std::vector<Enlighten::CpuSystem*> AddTo(Enlighten::IUpdateManager& manager)
    {
        std::vector<Enlighten::CpuSystem*> systems;
        for (Entry& entry : m_Entries)
        {
            Enlighten::CpuSystem* system = manager.AllocateSystem(*entry.core, *entry.workspace, *entry.visibility);
            manager.EnqueueAddSystem(system);
            Enlighten::SystemAlbedoData albedo;
            // These point into vectors held by m_Entries, which is not resized after the
            // constructor, so they keep their place.
            albedo.albedo = entry.albedo.data();
            albedo.emission = entry.emission.data();
            manager.EnqueueSetParameter(entry.guid, &Enlighten::CpuSystem::SetAlbedoData, albedo);
            manager.EnqueueSetParameter(entry.guid, &Enlighten::CpuSystem::SetEnvironmentGuid, kEnvironment);
            systems.push_back(system);
        }
        std::vector<float> sky(size_t(Enlighten::kEnvironmentResolution) * Enlighten::kEnvironmentResolution * 6 * 4);
        // The loop steps by 4 floats, so i % 32 runs 0, 4 up to 28 and blue goes from 0.5 to
        // 0.9375, repeating after 8 texels.
        for (size_t i = 0; i < sky.size(); i += 4)
            sky[i] = 0.2f, sky[i + 1] = 0.3f, sky[i + 2] = 0.5f + float(i % 32) / 64.0f, sky[i + 3] = 1.0f;
        manager.EnqueueUpdateEnvironment(kEnvironment, Enlighten::kEnvironmentResolution, sky.data());
        manager.EnqueueAddOrUpdateLight({1, 1}, SpotLight());
        Enlighten::InputLight point;
        point.type = Enlighten::kInputLightPoint;
        point.position[0] = 1.0f, point.position[1] = 1.5f, point.position[2] = 1.0f, point.position[3] = 1.0f;
        point.color[0] = 2.0f, point.color[1] = 1.5f, point.color[2] = 1.0f, point.color[3] = 1.0f;
        point.range = 6.0f;
        manager.EnqueueAddOrUpdateLight({2, 2}, point);
        return systems;
    }

    static Enlighten::InputLight SpotLight()
    {
        Enlighten::InputLight spot;
        spot.type = Enlighten::kInputLightSpot;
        spot.position[0] = 2.0f, spot.position[1] = 3.0f, spot.position[2] = 3.0f, spot.position[3] = 1.0f;
        // The y and z parts alone give unit length, 0.36 + 0.64 = 1; x keeps its default.
        spot.direction[1] = -0.6f, spot.direction[2] = -0.8f;
        spot.color[0] = 3.0f, spot.color[1] = 3.0f, spot.color[2] = 2.5f, spot.color[3] = 1.0f;
        spot.range = 10.0f;
        spot.spotAngle = 1.2f;
        spot.spotInnerAngle = 0.8f;
        return spot;
    }

    // Output bytes of a system, row by row.
    static std::vector<uint8_t> Output(const Enlighten::CpuSystem& system, int index)
    {
        const uint8_t* pointer = static_cast<const uint8_t*>(system.GetOutputPointer(index));
        const int32_t pitch = system.GetOutputPitch(index);
        std::vector<uint8_t> bytes;
        // Rows start a pitch apart, but just width * 4 bytes of each are taken, so padding never
        // enters a comparison. A null output gives an empty vector.
        for (int32_t y = 0; pointer != nullptr && y < system.GetOutputHeight(); ++y)
            bytes.insert(bytes.end(), pointer + size_t(y) * pitch, pointer + size_t(y) * pitch + system.GetOutputWidth() * 4);
        return bytes;
    }

    // AddTo uses this one guid both for the systems' environment parameter and for the
    // environment's contents, which is what links the two.
    static constexpr Geo::GeoGuid kEnvironment = {77, 78};

private:
    struct Entry
    {
        Geo::GeoGuid guid;
        Enlighten::PrecomputedSystem files;
        Enlighten::RadSystemCore* core = nullptr;
        Enlighten::InputWorkspace* workspace = nullptr;
        Enlighten::VisibilityData* visibility = nullptr;
        std::vector<uint8_t> albedo, emission;
    };
    std::vector<Entry> m_Entries;
};
