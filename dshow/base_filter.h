// IBaseFilter (with IMediaFilter and IPersist): the filter's state machine
// stopped / paused / running, its reference clock, graph membership and pin
// enumeration. The pins belong to the subclass, which lists them through
// GetPinCount/GetPin; they live as long as the filter.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>
#include <evcode.h>

#include <atomic>

#include "dshow/com_ptr.h"
#include "dshow/critical_section.h"
#include "dshow/unknown.h"

namespace dshow {

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
  public:
    // name: debug name, unused (may be null). lock: the filter lock, owned by
    // the subclass, taken by every state change and connection.
    CBaseFilter(const wchar_t* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid);
    ~CBaseFilter() override;

    DSHOW_DECLARE_IUNKNOWN
    // IUnknown, IPersist, IMediaFilter, IBaseFilter.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;

    // IMediaFilter. Stop deactivates and Pause activates every connected pin;
    // Run from stopped pauses first.
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout_ms, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;

    // The pins, in a fixed order; GetPin answers null outside 0..count-1.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int index) = 0;

    FILTER_STATE state() const { return state_; }
    bool IsStopped() const { return state_ == State_Stopped; }
    bool IsActive() const { return state_ != State_Stopped; }
    CCritSec* filter_lock() const { return lock_; }
    // The graph's event sink, for EC_ notifications; E_NOTIMPL outside a graph.
    // Any thread (the streaming thread reports errors through it).
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

  protected:
    CCritSec* lock_;
    std::atomic<FILTER_STATE> state_{State_Stopped};
    REFERENCE_TIME start_time_ = 0;
    ComPtr<IReferenceClock> clock_;
    // Not referenced: the graph holds the filter, not the other way round.
    IFilterGraph* graph_ = nullptr;
    std::atomic<IMediaEventSink*> event_sink_{nullptr};
    WCHAR name_[MAX_FILTER_NAME] = {};

  private:
    CLSID clsid_;
};

}  // namespace dshow
