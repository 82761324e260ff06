// A small test source and a small test sink on our dshow layer, for running
// the converter filter in a graph of Wine's filter graph manager, and the
// media types and frames the tests feed it.
//
// TestSource offers exactly one type (the one it is made with) and pushes
// frames from the calling thread, which thereby is the stream's thread.
// TestSink accepts video YUY2 or UYVY and keeps a copy of every sample it receives.
// Its allocator can attach a media type to the next sample it hands out (what
// a video renderer does when it wants another format) and can grant smaller
// buffers than asked for.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "dshow/com_ptr.h"
#include "dshow/critical_section.h"
#include "dshow/input_pin.h"
#include "dshow/media_type.h"
#include "dshow/output_pin.h"
#include "engine/frame_contract.h"

namespace quarv::test {

// An AM_MEDIA_TYPE of video with a VIDEOINFOHEADER (or VIDEOINFOHEADER2)
// format, width w, height h, and optional source and target rectangles;
// subtype YV12 (or YUY2), or the FOURCC subtype given, with that FOURCC in
// biCompression; a VIDEOINFOHEADER2 with the interlace flags given.
struct VideoType {
    bool v2 = false;
    bool yuy2 = false;
    int32_t width = 0;
    int32_t height = 0;
    RECT source = {};
    RECT target = {};
    uint32_t fourcc = 0;                    // 0: YUY2 or YV12, as `yuy2` says
    uint32_t interlace_flags = 0x00000001;  // AMINTERLACE_IsInterlaced
};
constexpr uint32_t kFourccI420 = 0x30323449, kFourccIYUV = 0x56555949, kFourccNV12 = 0x3231564E,
                   kFourccUYVY = 0x59565955;

// A YV12 frame of even width and height rearranged into the I420 (or IYUV)
// or the NV12 layout (fourcc), the same picture.
std::vector<uint8_t> yv12_as(const std::vector<uint8_t>& yv12, int32_t width, int32_t height,
                             uint32_t fourcc);
// Packed YUY2 bytes (Y0 U Y1 V) in UYVY order (U Y0 V Y1).
std::vector<uint8_t> yuy2_as_uyvy(std::vector<uint8_t> yuy2);
// Owned by the caller: free with dshow::FreeMediaType.
AM_MEDIA_TYPE make_video_type(const VideoType& want);

// A YV12 frame of w x h pixels (luma, V, U planes as the geometry addresses
// them), filled from a seeded generator.
std::vector<uint8_t> random_yv12(int32_t width, int32_t height, uint32_t seed);

class TestSource;

class TestSourcePin : public dshow::CBaseOutputPin {
  public:
    TestSourcePin(TestSource* filter, dshow::CCritSec* lock);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT GetMediaType(int position, dshow::CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

  private:
    TestSource* source_;
};

class TestSource : public dshow::CBaseFilter {
  public:
    // Made with one reference (Release to destroy). buffer_size: the size of
    // each sample buffer it asks its allocator for.
    static TestSource* Create(const AM_MEDIA_TYPE& type, long buffer_size);

    int GetPinCount() override { return 1; }
    dshow::CBasePin* GetPin(int index) override;
    IPin* pin() { return &pin_; }

    // Delivers one frame: the bytes copied into a sample, its data length set
    // to data_length (default: the frame's size), sync point and
    // discontinuity not set, new_type attached when given, and its
    // IMediaSample2 type-specific flags set to sample_flags when given. The
    // downstream Receive's result.
    HRESULT Push(const std::vector<uint8_t>& frame, const AM_MEDIA_TYPE* new_type = nullptr,
                 long data_length = -1, const uint32_t* sample_flags = nullptr);

    const AM_MEDIA_TYPE& type() const { return type_; }
    long buffer_size() const { return buffer_size_; }

  private:
    TestSource(const AM_MEDIA_TYPE& type, long buffer_size);
    ~TestSource() override;

    dshow::CCritSec lock_;
    dshow::CMediaType type_;
    long buffer_size_;
    TestSourcePin pin_;
};

// Wraps the platform's memory allocator: can attach a type to the next sample
// and can grant less than asked for.
class TestAllocator : public IMemAllocator {
  public:
    static TestAllocator* Create();  // one reference; null on failure

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request,
                                            ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                        REFERENCE_TIME* stop, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

    // The next sample handed out carries a copy of type.
    void AttachToNextSample(const AM_MEDIA_TYPE& type);
    // Buffers this many bytes smaller than requested.
    void GrantLess(long bytes) { grant_less_ = bytes; }
    // What the last SetProperties asked for.
    ALLOCATOR_PROPERTIES last_request() const { return last_request_; }

  private:
    explicit TestAllocator(dshow::ComPtr<IMemAllocator> inner) : inner_(std::move(inner)) {}
    virtual ~TestAllocator();

    LONG refs_ = 1;
    dshow::ComPtr<IMemAllocator> inner_;
    std::mutex mutex_;
    dshow::CMediaType pending_;
    bool has_pending_ = false;
    long grant_less_ = 0;
    ALLOCATOR_PROPERTIES last_request_ = {};
};

// One received sample.
struct ReceivedFrame {
    std::vector<uint8_t> bytes;  // its first data-length bytes
    long data_length = 0;
    long size = 0;
    bool sync_point = false;
    bool discontinuity = false;
    bool had_type = false;  // a media type was attached to it
};

class TestSink;

class TestSinkPin : public dshow::CBaseInputPin {
  public:
    TestSinkPin(TestSink* filter, dshow::CCritSec* lock);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;

  private:
    TestSink* sink_;
};

class TestSink : public dshow::CBaseFilter {
  public:
    static TestSink* Create();  // one reference

    int GetPinCount() override { return 1; }
    dshow::CBasePin* GetPin(int index) override;
    IPin* pin() { return &pin_; }
    // The allocator the sink offers upstream (one per sink).
    TestAllocator* allocator() const { return allocator_.get(); }

    std::vector<ReceivedFrame> frames();
    void clear_frames();

  private:
    friend class TestSinkPin;
    TestSink();
    ~TestSink() override;

    dshow::CCritSec lock_;
    TestSinkPin pin_;
    dshow::ComPtr<TestAllocator> allocator_;
    std::mutex frames_mutex_;
    std::vector<ReceivedFrame> frames_;
};

}  // namespace quarv::test
