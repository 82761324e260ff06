#include "dshow/seeking_passthrough.h"

#include "dshow/base_pin.h"

namespace dshow {

HRESULT CSeekingPassThrough::Upstream(ComPtr<IMediaSeeking>* seeking) {
    seeking->reset();
    const ComPtr<IPin> peer = input_->Peer();
    if (!peer) return VFW_E_NOT_CONNECTED;
    if (FAILED(peer.As(IID_IMediaSeeking, seeking)) || !*seeking) {
        seeking->reset();
        return E_NOTIMPL;
    }
    return S_OK;
}

// Each method: the same call on the upstream pin.
#define DSHOW_FORWARD_SEEKING(call)         \
    ComPtr<IMediaSeeking> upstream;         \
    const HRESULT hr = Upstream(&upstream); \
    if (FAILED(hr)) return hr;              \
    return upstream->call

HRESULT STDMETHODCALLTYPE CSeekingPassThrough::GetCapabilities(DWORD* capabilities) {
    DSHOW_FORWARD_SEEKING(GetCapabilities(capabilities));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::CheckCapabilities(DWORD* capabilities) {
    DSHOW_FORWARD_SEEKING(CheckCapabilities(capabilities));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::IsFormatSupported(const GUID* format) {
    DSHOW_FORWARD_SEEKING(IsFormatSupported(format));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::QueryPreferredFormat(GUID* format) {
    DSHOW_FORWARD_SEEKING(QueryPreferredFormat(format));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::GetTimeFormat(GUID* format) {
    DSHOW_FORWARD_SEEKING(GetTimeFormat(format));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::IsUsingTimeFormat(const GUID* format) {
    DSHOW_FORWARD_SEEKING(IsUsingTimeFormat(format));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::SetTimeFormat(const GUID* format) {
    DSHOW_FORWARD_SEEKING(SetTimeFormat(format));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::GetDuration(LONGLONG* duration) {
    DSHOW_FORWARD_SEEKING(GetDuration(duration));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::GetStopPosition(LONGLONG* stop) {
    DSHOW_FORWARD_SEEKING(GetStopPosition(stop));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::GetCurrentPosition(LONGLONG* current) {
    DSHOW_FORWARD_SEEKING(GetCurrentPosition(current));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::ConvertTimeFormat(LONGLONG* target,
                                                                 const GUID* target_format,
                                                                 LONGLONG source,
                                                                 const GUID* source_format) {
    DSHOW_FORWARD_SEEKING(ConvertTimeFormat(target, target_format, source, source_format));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::SetPositions(LONGLONG* current, DWORD current_flags,
                                                            LONGLONG* stop, DWORD stop_flags) {
    DSHOW_FORWARD_SEEKING(SetPositions(current, current_flags, stop, stop_flags));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::GetPositions(LONGLONG* current, LONGLONG* stop) {
    DSHOW_FORWARD_SEEKING(GetPositions(current, stop));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    DSHOW_FORWARD_SEEKING(GetAvailable(earliest, latest));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::SetRate(double rate) {
    DSHOW_FORWARD_SEEKING(SetRate(rate));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::GetRate(double* rate) {
    DSHOW_FORWARD_SEEKING(GetRate(rate));
}
HRESULT STDMETHODCALLTYPE CSeekingPassThrough::GetPreroll(LONGLONG* preroll) {
    DSHOW_FORWARD_SEEKING(GetPreroll(preroll));
}

#undef DSHOW_FORWARD_SEEKING

}  // namespace dshow
