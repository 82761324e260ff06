// IMediaSeeking handed upstream: a filter in the middle of a graph has no
// position of its own, so a player's or renderer's seeking calls on the
// filter or its output pin go to the pin upstream of its input pin.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "dshow/com_ptr.h"

namespace dshow {

class CBasePin;

class CSeekingPassThrough : public IMediaSeeking {
  public:
    // owner: the object whose interface this is (QueryInterface, AddRef and
    // Release go there). input: the pin whose upstream peer answers.
    //
    // No filter lock is taken: seeking calls arrive on any thread, also from
    // downstream while this filter's streaming thread holds the receive lock
    // and the application thread, stopping the filter, holds the filter lock
    // and waits for the receive lock (a renderer asks for the stop position
    // at end of stream).
    CSeekingPassThrough(IUnknown* owner, CBasePin* input) : owner_(owner), input_(input) {}
    CSeekingPassThrough(const CSeekingPassThrough&) = delete;
    CSeekingPassThrough& operator=(const CSeekingPassThrough&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return owner_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

    // Every method: VFW_E_NOT_CONNECTED while the input pin is unconnected,
    // E_NOTIMPL when the upstream pin has no IMediaSeeking, else its answer.
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* target_format,
                                                LONGLONG source,
                                                const GUID* source_format) override;
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop,
                                           DWORD stop_flags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override;
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override;

  private:
    // The upstream pin's IMediaSeeking.
    HRESULT Upstream(ComPtr<IMediaSeeking>* seeking);

    IUnknown* owner_;
    CBasePin* input_;
};

}  // namespace dshow
