// A Wine filter graph (CLSID_FilterGraph) for the tests, with the calls they
// need: add filters, connect pins directly, change the state. And video media
// types built from their few numbers.
#pragma once

#include <windows.h>
#include <control.h>
#include <strmif.h>

#include "dshow/media_type.h"
#include "tests/windows/support/windows_test_support.h"

namespace quarv_test {

class TestGraph {
  public:
    // result() tells whether the graph could be created.
    TestGraph();
    HRESULT result() const { return result_; }

    HRESULT Add(IBaseFilter* filter, const wchar_t* name);
    // IGraphBuilder::ConnectDirect(out, in, type).
    HRESULT Connect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type = nullptr);
    HRESULT Pause();
    HRESULT Run();
    HRESULT Stop();
    // IMediaControl::GetState with a short wait.
    OAFilterState State();

    IGraphBuilder* graph() const { return graph_.get(); }
    IMediaControl* control() const { return control_.get(); }

  private:
    HRESULT result_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
};

enum class VideoFormat { VideoInfo, VideoInfo2 };

// An uncompressed video type: subtype, biCompression = fourcc, biWidth =
// width, biHeight = height, biBitCount = bits, biSizeImage and lSampleSize
// = the image size for that bit count (bits per pixel, rows of bytes as they
// are, for the planar YV12 12 bits per pixel), fixed-size samples.
void MakeVideoType(dshow::CMediaType* type, const GUID& subtype, DWORD fourcc, LONG width,
                   LONG height, WORD bits, VideoFormat format = VideoFormat::VideoInfo);
// The BITMAPINFOHEADER of a type made by MakeVideoType.
BITMAPINFOHEADER* BitmapHeader(AM_MEDIA_TYPE* type);

constexpr DWORD kFourccYV12 = 0x32315659;
constexpr DWORD kFourccYUY2 = 0x32595559;

}  // namespace quarv_test
