#pragma once
// AudioDownload: what a download clip needs of the web download that feeds it. The web request implements
// it; audio code sees only this. The download grows on its own thread while the kit's stream and loader
// threads read it through the download file callbacks (AudioDownloadFile.h), always under Lock/Unlock.
//
// Counted: the clip that streams a download holds a reference (Retain/Release) so that the bytes outlive
// the request object a script dropped.
#include <cstddef>
#include <cstdint>

class AudioClip;

class AudioDownload
{
public:
    // The URL the download was made with.
    virtual const char* GetURL() const = 0;

    // Guards the byte count and data against the download's writer. Any thread.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Bytes received so far and where they lie (valid under the lock).
    virtual size_t GetDownloadedBytes() const = 0;
    virtual const uint8_t* GetData() const = 0;
    // The fraction done, 0 to 1 (1 once complete); any thread.
    virtual float GetProgress() const = 0;
    // Finished (with or without an error) and whether it ended in an error.
    virtual bool IsDone() const = 0;
    virtual bool HasError() const = 0;

    // The kind of request behind the download; 1 for a web request of the kind whose clips the audio module
    // marks as such.
    virtual int GetDownloadKind() const = 0;

    // The clip the download feeds (null: none any more). Main thread.
    virtual void SetAudioClip(AudioClip* clip) = 0;
    virtual void Retain() = 0;
    virtual void Release() = 0;

protected:
    ~AudioDownload() = default;
};

// Holds the download's lock for a scope.
class AudioDownloadLock
{
public:
    explicit AudioDownloadLock(AudioDownload& download) : m_Download(download) { m_Download.Lock(); }
    ~AudioDownloadLock() { m_Download.Unlock(); }
    AudioDownloadLock(const AudioDownloadLock&) = delete;
    AudioDownloadLock& operator=(const AudioDownloadLock&) = delete;

private:
    AudioDownload& m_Download;
};
