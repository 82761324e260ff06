// FrameFileSink: a renderer that writes every YUY2 frame it receives to a
// file, as a YUV4MPEG2 4:2:2 stream or as raw packed YUY2, so that ffmpeg and
// other tools can open what quarv delivered. It accepts video YUY2 with a
// VIDEOINFOHEADER or VIDEOINFOHEADER2 format, 16 bits per pixel; rows wider
// than the picture (a target rectangle narrower than the bitmap) are written
// with their picture's width only. The YUV4MPEG2 header takes the frame rate,
// interlacing and pixel aspect from the connected type. End of stream
// signals done_event().
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/byte_stream.h"
#include "cli/y4m_writer.h"
#include "dshow/com_ptr.h"
#include "dshow/critical_section.h"
#include "dshow/input_pin.h"

namespace quarv::host {

enum class OutputFormat { y4m, yuy2 };

class FrameFileSink;

class FrameFileSinkPin : public dshow::CBaseInputPin {
  public:
    FrameFileSinkPin(FrameFileSink* sink, dshow::CCritSec* lock);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

  private:
    FrameFileSink* sink_;
};

class FrameFileSink : public dshow::CBaseFilter {
  public:
    // One reference; file: opened for binary writing, owned by the caller
    // and not closed here.
    static dshow::ComPtr<FrameFileSink> Create(std::FILE* file, OutputFormat format);

    int GetPinCount() override { return 1; }
    dshow::CBasePin* GetPin(int index) override { return index == 0 ? &pin_ : nullptr; }
    IPin* pin() { return &pin_; }

    // Set at end of stream or at the first write error.
    HANDLE done_event() const { return done_; }
    uint64_t frames_written() const { return frames_; }
    // Empty while all is well; else what went wrong.
    std::string error();

  private:
    friend class FrameFileSinkPin;
    FrameFileSink(std::FILE* file, OutputFormat format);
    ~FrameFileSink() override;

    // The picture the connected type describes: picture width, height,
    // bitmap row stride in bytes, frame duration (100 ns units, 0 unknown).
    bool SetFormat(const AM_MEDIA_TYPE& type);
    HRESULT Write(IMediaSample* sample);
    void Fail(const std::string& message);

    dshow::CCritSec lock_;
    FrameFileSinkPin pin_;
    cli::FileSink file_;
    OutputFormat format_;
    HANDLE done_;
    dshow::CCritSec write_lock_;
    std::unique_ptr<cli::FrameWriter> writer_;
    bool started_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::size_t stride_ = 0;
    int64_t frame_duration_ = 0;
    char interlacing_ = '?';      // the YUV4MPEG2 header's I
    cli::Ratio aspect_;           // and its A
    std::vector<uint8_t> frame_;  // the picture in the writer's layout
    uint64_t frames_ = 0;
    std::string error_;
};

}  // namespace quarv::host
