// Audio clips over the sound manager: how a clip's settings choose the mode and load type it opens with,
// on-demand loading, loop points of lead-in formats, start delays, and clips fed by a download (through a
// fake download) with the download file callbacks.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>

#include "Platform/Sound/SoundKitHooks.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioDownload.h"
#include "Runtime/Audio/AudioDownloadFile.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Tests/Runtime/Audio/SoundTestSupport.h"

namespace
{
// A download the test drives by hand: it sets bytes and progress directly, and the download counts
// as done once progress reaches 1. It is not deleted when its references run out, so it can live
// on the stack.
class FakeAudioDownload : public AudioDownload
{
public:
    explicit FakeAudioDownload(std::string inURL) : url(std::move(inURL)) {}
    const char* GetURL() const override { return url.c_str(); }
    void Lock() override { mutex.lock(); }
    void Unlock() override { mutex.unlock(); }
    size_t GetDownloadedBytes() const override { return bytes.size(); }
    const uint8_t* GetData() const override { return bytes.data(); }
    float GetProgress() const override { return progress; }
    bool IsDone() const override { return progress >= 1.0f; }
    bool HasError() const override { return false; }
    int GetDownloadKind() const override { return kind; }
    void SetAudioClip(AudioClip* inClip) override { clip = inClip; }
    void Retain() override { ++references; }
    void Release() override { --references; }

    std::string url;
    std::mutex mutex;
    // Growing this may move the storage, so a pointer from GetData holds only until the next
    // change.
    std::vector<uint8_t> bytes;
    float progress = 0.0f;
    AudioClip* clip = nullptr;
    // Starts at 0, so the value is exactly the number of holds the code under test has taken and
    // not yet given back.
    int references = 0;
    int kind = 1;
};

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadClipTestFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
} // namespace

class AudioClipTest : public SoundManagerTest
{
protected:
    // The clips go first, while the sound manager that SoundManagerTest provides is still there to
    // take back their sounds.
    void TearDown() override
    {
        for (AudioClip* clip : clips)
            DeleteObject(clip);
        clips.clear();
        SoundManagerTest::TearDown();
    }
    // Makes a clip that has its format fields but has not been awakened, so a test can still
    // change the load settings before calling Awake. The fixture deletes it at the end.
    AudioClip* NewClip(const std::string& path, int channels = 1, float length = 0.1f)
    {
        AudioClip* clip =
            static_cast<AudioClip*>(ProduceObject(kClassAudioClip, 0, kMemBaseObject, kCreateObjectDefault));
        clip->m_Resource.m_Source = path.c_str();
        clip->m_Channels = channels;
        clip->m_Frequency = 44100;
        clip->m_Length = length;
        clips.push_back(clip);
        return clip;
    }
    // Deletes a clip now (before the fake download it holds goes out of scope).
    void DeleteClip(AudioClip* clip)
    {
        // Taken off the list first, or TearDown would delete it a second time. The clip has to be
        // on the list, as erasing the end iterator is undefined.
        clips.erase(std::find(clips.begin(), clips.end(), clip));
        DeleteObject(clip);
    }
    std::vector<AudioClip*> clips;
};

TEST_F(AudioClipTest, SettingsChooseTheModeAndLoadTypeTheSoundOpensWith)
{
    const std::string path = Wav("clip.wav", 44100);
    // The two masks split the mode into parts that are checked apart: where and how the sound is
    // mixed, and how its data is loaded.
    const FMOD_MODE kBaseMask = FMOD_HARDWARE | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL;
    const FMOD_MODE kLoadMask = FMOD_CREATESTREAM | FMOD_CREATESAMPLE | FMOD_CREATECOMPRESSEDSAMPLE;
    struct Case
    {
        const char* name;
        int channels, loadType, compressionFormat;
        float length;
        bool tracker;
        FMOD_MODE base, load;
        uint32_t flags;
    };
    // In FMOD's flags 50 is 2 + 16 + 32, looping 3D in hardware, and 82 is 2 + 16 + 64, the same
    // in software. For load type 2 the length decides: 0.3 seconds opens as a compressed sample,
    // 0.5 seconds as a stream. Six channels with load type 1 become a stream only when the format
    // is compressed.
    const Case cases[] = {
        {"hardware format", 1, 0, 4, 1.0f, false, 50, FMOD_CREATESAMPLE, 0},
        {"software format", 1, 0, 0, 1.0f, false, 82, FMOD_CREATESAMPLE, 0},
        {"short mono stream", 1, 2, 0, 0.3f, false, 82, FMOD_CREATECOMPRESSEDSAMPLE, 0},
        {"mono stream", 1, 2, 0, 0.5f, false, 82, FMOD_CREATESTREAM, SoundHandle::kFlagOneSoundPerChannel},
        {"surround compressed", 6, 1, 1, 1.0f, false, 82, FMOD_CREATESTREAM, SoundHandle::kFlagOneSoundPerChannel},
        {"surround raw", 6, 1, 0, 1.0f, false, 82, FMOD_CREATECOMPRESSEDSAMPLE, 0},
        {"tracker", 1, 1, 0, 1.0f, true, 82, FMOD_CREATECOMPRESSEDSAMPLE, SoundHandle::kFlagOneSoundPerChannel},
    };
    for (const Case& c : cases)
    {
        AudioClip* clip = NewClip(path, c.channels, c.length);
        clip->m_LoadType = c.loadType;
        clip->m_CompressionFormat = c.compressionFormat;
        clip->m_IsTrackerFormat = c.tracker;
        // Awake opens the sound, so every setting has to be in place before it.
        clip->Awake(kAwakeDefault);
        const SoundHandle::Instance* instance = clip->GetSound().GetInstance();
        ASSERT_NE(nullptr, instance) << c.name;
        EXPECT_EQ(c.base, instance->m_Mode & kBaseMask) << c.name;
        EXPECT_EQ(c.load, instance->m_Mode & kLoadMask) << c.name;
        EXPECT_EQ(c.flags, instance->m_Flags) << c.name;
        // Only the tracker case asks FMOD for accurate time.
        EXPECT_EQ(c.tracker, (instance->m_Mode & FMOD_ACCURATETIME) != 0) << c.name;
        EXPECT_EQ(SoundHandle::kLoadStateLoaded, clip->GetLoadState()) << c.name;
    }
}

TEST_F(AudioClipTest, ATrackerClipAskedToLoadInBackgroundSaysSoAndLoadsBlocking)
{
    AudioClip* clip = NewClip(Wav("tracker.wav", 4410));
    clip->m_IsTrackerFormat = true;
    clip->m_LoadInBackground = true;
    AudioLogRecorder log;
    clip->Awake(kAwakeDefault);
    ASSERT_EQ(1u, log.Texts(kLogError).size());
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the message begins with this text.
    EXPECT_EQ(0u, log.Texts(kLogError)[0].rfind("At present background loading of tracked music files", 0));
    EXPECT_EQ(clip->GetInstanceID(), log.Messages()[0].instanceID);
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, clip->GetLoadState()) << "opened blocking";
}

TEST_F(AudioClipTest, AClipWithoutAResourceOrWithABrokenOneStaysSilent)
{
    AudioClip* empty = NewClip("");
    // An empty source is not an error to open: the load state stays at none and asking for a
    // channel gives an invalid one.
    empty->Awake(kAwakeDefault);
    EXPECT_EQ(SoundHandle::kLoadStateNone, empty->GetLoadState());
    EXPECT_FALSE(empty->CreateChannel(false, 0).IsValid());

    const std::string garbage = (folder / "garbage.wav").string();
    {
        // The inner scope closes the file, so its bytes are on disk before Awake tries to open it.
        std::ofstream file(garbage, std::ios::binary);
        file << "RIFF not really a wave file at all";
    }
    AudioClip* broken = NewClip(garbage);
    AudioLogRecorder log;
    broken->Awake(kAwakeDefault);
    // Playing twice after the failed Awake gives three chances to report the same failure, and the
    // log must still hold one error.
    EXPECT_FALSE(broken->CreateChannel(false, 0).IsValid());
    EXPECT_FALSE(broken->CreateChannel(false, 0).IsValid());
    EXPECT_EQ(0, sounds->GetLoadedCount() + sounds->GetChannelCount());
    const std::vector<std::string> errors = log.Texts(kLogError);
    ASSERT_EQ(1u, errors.size()) << "once, not on every play";
    EXPECT_EQ(0u, errors[0].rfind("Error: Cannot create FMOD::Sound instance for resource " + garbage, 0));
}

TEST_F(AudioClipTest, OnDemandLoadingAndUnloading)
{
    AudioClip* preloading = NewClip(Wav("pre.wav", 4410));
    preloading->Awake(kAwakeDefault);
    // Awake has already loaded this clip, so there is nothing to start and the call returns false.
    EXPECT_FALSE(preloading->LoadAudioData());
    {
        AudioLogRecorder log;
        // A preloaded clip refuses to unload: it logs the reason and keeps its sound.
        EXPECT_FALSE(preloading->UnloadAudioData());
        ASSERT_EQ(1u, log.Texts(kLogError).size());
        EXPECT_EQ("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().",
                  log.Texts(kLogError)[0]);
    }

    AudioClip* onDemand = NewClip(Wav("demand.wav", 4410));
    onDemand->m_PreloadAudioData = false;
    onDemand->Awake(kAwakeDefault);
    EXPECT_FALSE(onDemand->GetSound().IsValid()) << "nothing opened before it is asked for";
    // True means this call started a load, so asking again gives false even though the data is
    // there.
    EXPECT_TRUE(onDemand->LoadAudioData());
    EXPECT_FALSE(onDemand->LoadAudioData()) << "already loaded";
    EXPECT_TRUE(onDemand->GetSound().IsValid());
    // The manager lists a clip while its data is loaded on demand; unloading takes it off again,
    // as the count of 0 below shows.
    EXPECT_EQ(1, sounds->GetModifiedClips().Count());
    EXPECT_TRUE(onDemand->UnloadAudioData());
    EXPECT_FALSE(onDemand->GetSound().IsValid());
    EXPECT_EQ(0, sounds->GetModifiedClips().Count());
    EXPECT_FALSE(onDemand->UnloadAudioData()) << "nothing loaded";
}

TEST_F(AudioClipTest, UnloadingASoundStillLoadingWarnsAndUnloads)
{
    AudioClip* clip = NewClip(Wav("bg.wav", 44100));
    clip->m_PreloadAudioData = false;
    clip->m_LoadInBackground = true;
    ASSERT_TRUE(clip->LoadAudioData());
    // No update has run since the load began, so the clip is still at the first loading stage when
    // the unload comes.
    ASSERT_EQ(SoundHandle::kLoadStateLoadingBase, clip->GetLoadState());
    AudioLogRecorder log;
    EXPECT_TRUE(clip->UnloadAudioData());
    ASSERT_EQ(1u, log.Texts(kLogWarning).size());
    EXPECT_EQ(0u,
              log.Texts(kLogWarning)[0].rfind("Dynamically unloading a sound that hasn't finished loading yet.", 0));
    EXPECT_FALSE(clip->GetSound().IsValid());
    // The clip lets go of the sound at once, but the manager holds it as disposed until later
    // updates can finish it off.
    EXPECT_TRUE(UpdateUntil([&] { return sounds->GetDisposedCount() == 0; }));
}

TEST_F(AudioClipTest, LeavingPlayModeUnloadsClipsLoadedOnDemand)
{
    AudioClip* clip = NewClip(Wav("demand.wav", 4410));
    clip->m_PreloadAudioData = false;
    ASSERT_TRUE(clip->LoadAudioData());
    // The clip was loaded on demand, so leaving play mode unloads it and empties the list of
    // modified clips.
    SoundManager::OnExitPlayModeStatic();
    EXPECT_FALSE(clip->IsAudioDataLoaded());
    EXPECT_FALSE(clip->GetSound().IsValid());
    EXPECT_EQ(0, sounds->GetModifiedClips().Count());
}

TEST_F(AudioClipTest, LeadInFormatsLoopPastTheEncoderDelay)
{
    // One second at 44100 Hz after 2112 frames of lead-in, with a little tail.
    const std::string path = Wav("leadin.wav", 46300);
    for (int format : {7, 0})
    {
        AudioClip* clip = NewClip(path, 1, 1.0f);
        clip->m_CompressionFormat = format;
        clip->Awake(kAwakeDefault);
        const SoundHandle::Instance* instance = clip->GetSound().GetInstance();
        ASSERT_NE(nullptr, instance);
        EXPECT_EQ(nullptr, instance->m_FSB) << "a plain file: the base sound became the playable one";
        unsigned start = 0, end = 0;
        ASSERT_EQ(FMOD_OK, zsound::GetLoopPoints(instance->m_Sound, &start, &end));
        // With format 7 the loop starts after the 2112 lead-in frames and ends at 2112 + 44100 ×
        // 1.0 = 46212, which leaves the tail out. Format 0 loops over the whole file, from 0 to
        // its last frame, 46299.
        EXPECT_EQ(format == 7 ? 2112u : 0u, start);
        EXPECT_EQ(format == 7 ? 46212u : 46299u, end);
    }
}

TEST_F(AudioClipTest, AStartClockDelaysTheChannel)
{
    AudioClip* clip = NewClip(Wav("a.wav", 4410));
    clip->Awake(kAwakeDefault);
    // The clock is 64 bits wide and FMOD takes it as two halves: 3 in the high word and 77 in the
    // low one.
    const uint64_t start = (uint64_t(3) << 32) | 77u;
    SoundChannel channel = clip->CreateChannel(true, start);
    ASSERT_TRUE(channel.IsValid());
    uint32_t hi = 0, lo = 0;
    channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(3u, hi);
    EXPECT_EQ(77u, lo);
    unsigned kitHi = 0, kitLo = 0;
    // Asks FMOD's own channel as well, since the wrapper could report a delay it never passed on.
    channel->GetFMODChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &kitHi, &kitLo);
    EXPECT_EQ(3u, kitHi);
    EXPECT_EQ(77u, kitLo);
}

TEST_F(AudioClipTest, DownloadURLsChooseTheAudioTypeOrAreRefused)
{
    struct Case
    {
        const char* url;
        int type;
        bool stream;
        bool accepted;
        int storedType;
        std::string error;
    };
    // Type 0 means the URL decides: case does not matter and a query after the extension is
    // skipped. A type given by the caller wins, so the aiff URL passes with 20. Ogg and tracker
    // files are recognised and their type is stored even though the download is refused.
    const Case cases[] = {
        {"http://host/sounds/A.MP3", 0, false, true, 13, ""},
        {"http://host/loop.wav?v=2", 0, false, true, 20, ""},
        {"http://host/music.ogg", 0, false, false, 14, "Streaming of 'ogg' on this platform is not supported"},
        {"http://host/x.aiff", 0, false, false, 0,
         "Unable to determine the audio type from the URL (http://host/x.aiff) . Please specify the type."},
        {"http://host/x.aiff", 20, false, true, 20, ""},
        {"http://host/song.xm", 0, true, false, 21,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
    };
    for (const Case& c : cases)
    {
        FakeAudioDownload download(c.url);
        AudioClip* clip = NewClip("");
        AudioLogRecorder log;
        EXPECT_EQ(c.accepted, clip->InitStream(&download, nullptr, c.stream, false, c.type)) << c.url;
        ASSERT_NE(nullptr, clip->GetDownloadRecord());
        EXPECT_EQ(c.storedType, clip->GetDownloadRecord()->audioType) << c.url;
        if (c.accepted)
        {
            EXPECT_TRUE(log.Texts(kLogError).empty()) << c.url;
            EXPECT_EQ(clip, download.clip);
            EXPECT_EQ(1, download.references);
            EXPECT_FALSE(clip->GetSound().IsValid()) << "an unfinished download gives no sound yet";
            // The download ends with this pass of the loop, but the clip lives until TearDown. It
            // must let go here, or it would keep a dangling pointer.
            clip->CleanupBeforeDelete();
            EXPECT_EQ(nullptr, download.clip);
            EXPECT_EQ(0, download.references);
            continue;
        }
        ASSERT_EQ(1u, log.Texts(kLogError).size()) << c.url;
        EXPECT_EQ(c.error, log.Texts(kLogError)[0]);
        EXPECT_EQ(clip->GetInstanceID(), log.Messages()[0].instanceID);
        // A refused download is never tied to the clip, so no cleanup is needed before it goes out
        // of scope.
        EXPECT_EQ(nullptr, download.clip);
    }
}

TEST_F(AudioClipTest, ADownloadPlaysAndItsSoundGoesWithTheClip)
{
    FakeAudioDownload download("http://host/shot.wav");
    download.bytes = ReadClipTestFile(Wav("shot.wav", 44100));
    download.progress = 1.0f;
    AudioClip* clip = NewClip("");
    // The download is already complete, so InitStream opens the sound itself and Awake is not
    // needed.
    ASSERT_TRUE(clip->InitStream(&download, nullptr, true, false, 0));
    ASSERT_TRUE(clip->GetSound().IsValid());
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, clip->GetLoadState());
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_NE(nullptr, channel->GetFMODChannel());
    // A second handle to the same channel shows below that deleting the clip ends the playback
    // itself, not just one handle to it.
    SoundChannel kept = channel;
    DeleteClip(clip);
    EXPECT_EQ(0, download.references);
    EXPECT_FALSE(kept.IsValid()) << "the stream stopped before the download was let go";
    // The three counts together show that nothing stays loaded, waits for disposal or keeps
    // playing.
    EXPECT_EQ(0, sounds->GetLoadedCount() + sounds->GetDisposedCount() + sounds->GetChannelCount());
}

TEST(AudioDownloadFile, OpenEstimatesTheFinalSizeAndReadsWaitForBytes)
{
    FakeAudioDownload download("http://host/a.wav");
    download.bytes.assign(1000, 7);
    download.progress = 0.25f;
    // The open callback gets the download's address in place of a file name. The cast to the base
    // class comes first, so the address is that of the AudioDownload part.
    const char* name = reinterpret_cast<const char*>(static_cast<AudioDownload*>(&download));
    unsigned size = 0;
    void* handle = nullptr;
    void* cursor = nullptr;
    ASSERT_EQ(FMOD_OK, AudioDownloadFileOpen(name, 0, &size, &handle, &cursor));
    // The final size is estimated from the progress so far: 1000 bytes at 0.25 make 4000.
    EXPECT_EQ(4000u, size);

    uint8_t buffer[600];
    unsigned read = 0;
    EXPECT_EQ(FMOD_OK, AudioDownloadFileRead(handle, buffer, 600, &read, cursor));
    EXPECT_EQ(600u, read);
    // Only 400 of the 1000 bytes are left. They are still delivered and counted, together with the
    // end-of-file result.
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioDownloadFileRead(handle, buffer, 600, &read, cursor));
    EXPECT_EQ(400u, read);
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, AudioDownloadFileSeek(handle, 1001, cursor)) << "past the bytes so far";
    // The end of the bytes so far is a valid position, so 1000 is accepted where 1001 was not.
    EXPECT_EQ(FMOD_OK, AudioDownloadFileSeek(handle, 1000, cursor));
    download.bytes.resize(900); // a reader behind the cursor (the writer restarted)
    // The cursor stands at 1000 with only 900 bytes present. The answer is "not ready" instead of
    // an end of file, and no length is worked out from the negative difference.
    EXPECT_EQ(FMOD_ERR_NOTREADY, AudioDownloadFileRead(handle, buffer, 10, &read, cursor));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioDownloadFileRead(nullptr, buffer, 10, &read, cursor));
    EXPECT_EQ(FMOD_OK, AudioDownloadFileClose(handle, cursor));
}

TEST(AudioDownloadFile, NoBytesOrNoUsableProgressIsNotReadyYet)
{
    // The first case has good progress but no bytes. The others have 1000 bytes and a progress
    // that gives no usable size: 1000 / 1e-9, for example, is about 1e12, far more than a 32-bit
    // size can hold.
    const float progresses[] = {
        0.25f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e-9f};
    const size_t byteCounts[] = {0, 1000, 1000, 1000, 1000, 1000};
    for (size_t i = 0; i < std::size(progresses); ++i)
    {
        FakeAudioDownload download("http://host/a.wav");
        download.bytes.assign(byteCounts[i], 1);
        download.progress = progresses[i];
        unsigned size = 0;
        void* handle = nullptr;
        void* cursor = nullptr;
        EXPECT_EQ(FMOD_ERR_NOTREADY,
                  AudioDownloadFileOpen(reinterpret_cast<const char*>(static_cast<AudioDownload*>(&download)), 0, &size,
                                        &handle, &cursor))
            << i;
    }
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioDownloadFileOpen(nullptr, 0, nullptr, nullptr, nullptr));
}

TEST_F(AudioClipTest, TheAudioModuleMakesClipsForDownloadsItCanStream)
{
    AudioModule module;
    FakeAudioDownload refused("http://host/music.ogg");
    AudioLogRecorder log;
    // A refused download gives no clip at all. The error is logged once and no reference to the
    // download is left behind.
    EXPECT_EQ(nullptr, module.CreateAudioClipFromDownload(&refused, false, false, 0));
    EXPECT_EQ(1u, log.Texts(kLogError).size());
    EXPECT_EQ(0, refused.references);

    FakeAudioDownload accepted("http://host/shot.wav");
    accepted.bytes = ReadClipTestFile(Wav("shot.wav", 4410));
    accepted.progress = 1.0f;
    // Differs from the fake's default of 1, and m_FromAudioDownloadKind is expected to come out
    // false for it.
    accepted.kind = 2;
    AudioClip* clip = module.CreateAudioClipFromDownload(&accepted, false, true, 0);
    ASSERT_NE(nullptr, clip);
    // The module made this clip, not NewClip, so it has to be put on the list for DeleteClip to
    // find it.
    clips.push_back(clip);
    EXPECT_NE(0, clip->GetInstanceID());
    EXPECT_FALSE(clip->m_FromAudioDownloadKind);
    EXPECT_TRUE(clip->GetDownloadRecord()->compressed);
    EXPECT_TRUE(clip->GetSound().IsValid());
    // Deleted here because the clip still holds the download, which goes out of scope before
    // TearDown runs.
    DeleteClip(clip);
}

TEST_F(AudioClipTest, AResetOfTheSoundSystemReopensTheClipsSound)
{
    AudioClip* clip = NewClip(Wav("a.wav", 4410));
    clip->Awake(kAwakeDefault);
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    // The reset ends channels that are playing, but the clip gets its sound back without another
    // Awake, so a new channel can be made straight away.
    manager->ResetSoundSystem();
    EXPECT_FALSE(channel.IsValid()) << "closing the system ended it";
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, clip->GetLoadState());
    EXPECT_TRUE(clip->CreateChannel(false, 0).IsValid());
}
