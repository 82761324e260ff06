#include "tests/windows/support/test_graph.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

namespace quarv_test {

TestGraph::TestGraph() {
    result_ = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph_.put_void());
    if (SUCCEEDED(result_)) result_ = graph_.As(IID_IMediaControl, &control_);
}

HRESULT TestGraph::Add(IBaseFilter* filter, const wchar_t* name) {
    return graph_->AddFilter(filter, name);
}

HRESULT TestGraph::Connect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
    return graph_->ConnectDirect(out, in, type);
}

HRESULT TestGraph::Pause() {
    return control_->Pause();
}
HRESULT TestGraph::Run() {
    return control_->Run();
}
HRESULT TestGraph::Stop() {
    return control_->Stop();
}

OAFilterState TestGraph::State() {
    OAFilterState state = -1;
    control_->GetState(1000, &state);
    return state;
}

void MakeVideoType(dshow::CMediaType* type, const GUID& subtype, DWORD fourcc, LONG width,
                   LONG height, WORD bits, VideoFormat format) {
    type->Clear();
    type->majortype = MEDIATYPE_Video;
    type->subtype = subtype;
    type->bFixedSizeSamples = TRUE;
    type->bTemporalCompression = FALSE;
    LONG rows = height < 0 ? -height : height;
    DWORD image = static_cast<DWORD>(width) * static_cast<DWORD>(rows) * bits / 8;
    type->lSampleSize = image;
    BITMAPINFOHEADER* header = nullptr;
    if (format == VideoFormat::VideoInfo) {
        type->formattype = FORMAT_VideoInfo;
        auto* info =
            reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        info->AvgTimePerFrame = 400000;
        header = &info->bmiHeader;
    } else {
        type->formattype = FORMAT_VideoInfo2;
        auto* info =
            reinterpret_cast<VIDEOINFOHEADER2*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
        info->AvgTimePerFrame = 400000;
        info->dwPictAspectRatioX = 4;
        info->dwPictAspectRatioY = 3;
        header = &info->bmiHeader;
    }
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = bits;
    header->biCompression = fourcc;
    header->biSizeImage = image;
}

BITMAPINFOHEADER* BitmapHeader(AM_MEDIA_TYPE* type) {
    if (IsEqualGUID(type->formattype, FORMAT_VideoInfo) &&
        type->cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
    if (IsEqualGUID(type->formattype, FORMAT_VideoInfo2) &&
        type->cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat)->bmiHeader;
    return nullptr;
}

}  // namespace quarv_test
