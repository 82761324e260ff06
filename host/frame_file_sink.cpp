#include "host/frame_file_sink.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

#include "cli/ratios.h"
#include "filter/media_type_rules.h"
#include "filter/media_type_view.h"

namespace quarv::host {

FrameFileSinkPin::FrameFileSinkPin(FrameFileSink* sink, dshow::CCritSec* lock)
    : dshow::CBaseInputPin(sink, lock, L"In"), sink_(sink) {}

HRESULT FrameFileSinkPin::CheckMediaType(const AM_MEDIA_TYPE* type) {
    if (!type || !IsEqualGUID(type->majortype, MEDIATYPE_Video) ||
        !IsEqualGUID(type->subtype, MEDIASUBTYPE_YUY2))
        return S_FALSE;
    const std::optional<VideoFormat> format = read_video_format(view_of(*type));
    if (!format || format->bitmap.bit_count != 16 || format->bitmap.width <= 0 ||
        !magnitude(format->bitmap.height) || format->bitmap.width > 65536 ||
        *magnitude(format->bitmap.height) > 65536)
        return S_FALSE;
    return S_OK;
}

HRESULT FrameFileSinkPin::SetMediaType(const AM_MEDIA_TYPE* type) {
    HRESULT hr = dshow::CBaseInputPin::SetMediaType(type);
    if (FAILED(hr)) return hr;
    return sink_->SetFormat(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT STDMETHODCALLTYPE FrameFileSinkPin::Receive(IMediaSample* sample) {
    HRESULT hr = dshow::CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    return sink_->Write(sample);
}

HRESULT STDMETHODCALLTYPE FrameFileSinkPin::EndOfStream() {
    HRESULT hr = dshow::CBaseInputPin::EndOfStream();
    SetEvent(sink_->done_);
    return hr;
}

dshow::ComPtr<FrameFileSink> FrameFileSink::Create(std::FILE* file, OutputFormat format) {
    return dshow::ComPtr<FrameFileSink>(new FrameFileSink(file, format));
}

FrameFileSink::FrameFileSink(std::FILE* file, OutputFormat format)
    : dshow::CBaseFilter(nullptr, nullptr, &lock_, GUID_NULL),
      pin_(this, &lock_),
      file_(file),
      format_(format),
      done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

FrameFileSink::~FrameFileSink() {
    if (done_) CloseHandle(done_);
}

std::string FrameFileSink::error() {
    dshow::CAutoLock lock(&write_lock_);
    return error_;
}

void FrameFileSink::Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    SetEvent(done_);
}

bool FrameFileSink::SetFormat(const AM_MEDIA_TYPE& type) {
    const std::optional<VideoFormat> format = read_video_format(view_of(type));
    if (!format) return false;
    dshow::CAutoLock lock(&write_lock_);
    const int32_t bitmap_width = format->bitmap.width;
    const int32_t height = *magnitude(format->bitmap.height);
    // The picture within the row: what the target rectangle selects, in
    // whole pixel pairs (the converter writes pairs only).
    const std::optional<int32_t> picture = effective_width(format->target, bitmap_width, height);
    int32_t width = picture ? *picture : bitmap_width;
    if (width > bitmap_width) width = bitmap_width;
    width &= ~1;
    if (started_ && (width != width_ || height != height_)) {
        Fail("the frame size changed during the stream; the output file holds one size only");
        return false;
    }
    width_ = width;
    height_ = height;
    stride_ = std::size_t(bitmap_width) * 2;
    // What the type says of the frames, for a YUV4MPEG2 header; what it
    // cannot say (a VIDEOINFOHEADER has no interlacing nor aspect) is unknown.
    interlacing_ = '?';
    aspect_ = cli::Ratio{0, 0};
    if (IsEqualGUID(type.formattype, FORMAT_VideoInfo2)) {
        const auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        frame_duration_ = vih2->AvgTimePerFrame;
        const DWORD flags = vih2->dwInterlaceFlags;
        if (!(flags & AMINTERLACE_IsInterlaced))
            interlacing_ = 'p';
        else if (!(flags & AMINTERLACE_1FieldPerSample) &&
                 (flags & AMINTERLACE_DisplayModeMask) != AMINTERLACE_DisplayModeBobOrWeave)
            interlacing_ = (flags & AMINTERLACE_Field1First) ? 't' : 'b';
        aspect_ =
            cli::pixel_aspect(vih2->dwPictAspectRatioX, vih2->dwPictAspectRatioY, width, height);
    } else {
        frame_duration_ = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame;
    }
    frame_.assign(std::size_t(width_) * 2 * std::size_t(height_), 0);
    return true;
}

HRESULT FrameFileSink::Write(IMediaSample* sample) {
    dshow::CAutoLock lock(&write_lock_);
    if (!error_.empty()) return E_FAIL;
    if (!started_) {
        if (format_ == OutputFormat::y4m) {
            cli::Y4mHeader header;
            header.width = width_;
            header.height = height_;
            header.frame_rate = cli::frame_rate_from_duration(frame_duration_);
            header.interlacing = interlacing_;
            header.aspect = aspect_;
            writer_ = std::make_unique<cli::Y4mWriter>(file_, header);
        } else {
            writer_ = std::make_unique<cli::RawFrameWriter>(file_, width_, height_);
        }
        if (!writer_->start()) {
            Fail("cannot write the output file: " + file_.error());
            return E_FAIL;
        }
        started_ = true;
    }
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) {
        Fail("a sample without a buffer");
        return E_POINTER;
    }
    const long length = sample->GetActualDataLength();
    const std::size_t row = std::size_t(width_) * 2;
    if (length < 0 || std::size_t(length) < stride_ * (height_ ? height_ - 1 : 0) + row) {
        Fail("a sample shorter than its frame");
        return E_FAIL;
    }
    // Rows of the picture only, one after the other: packed as they came for
    // raw YUY2, split into the planes Y, U, V for YUV4MPEG2.
    if (format_ == OutputFormat::yuy2) {
        for (int32_t y = 0; y < height_; ++y)
            std::memcpy(&frame_[std::size_t(y) * row], data + std::size_t(y) * stride_, row);
    } else {
        const std::size_t w = std::size_t(width_), half = w / 2, area = w * std::size_t(height_);
        uint8_t* const luma = frame_.data();
        uint8_t* const u = luma + area;
        uint8_t* const v = u + area / 2;
        for (int32_t y = 0; y < height_; ++y) {
            const uint8_t* packed = data + std::size_t(y) * stride_;
            const std::size_t at = std::size_t(y) * w, chroma_at = std::size_t(y) * half;
            for (std::size_t x = 0; x < half; ++x) {
                luma[at + 2 * x] = packed[4 * x];
                u[chroma_at + x] = packed[4 * x + 1];
                luma[at + 2 * x + 1] = packed[4 * x + 2];
                v[chroma_at + x] = packed[4 * x + 3];
            }
        }
    }
    if (!writer_->write_frame(frame_.data(), {})) {
        Fail("cannot write the output file: " + file_.error());
        return E_FAIL;
    }
    ++frames_;
    return S_OK;
}

}  // namespace quarv::host
