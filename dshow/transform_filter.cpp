#include "dshow/transform_filter.h"

namespace dshow {

// --- CTransformInputPin ---

CTransformInputPin::CTransformInputPin(CTransformFilter* filter, CCritSec* lock)
    : CBaseInputPin(filter, lock, L"XForm In"), transform_(filter) {}

HRESULT CTransformInputPin::CheckConnect(IPin* peer) {
    return CBaseInputPin::CheckConnect(peer);
}

HRESULT CTransformInputPin::CheckMediaType(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    HRESULT hr = transform_->CheckInputType(type);
    if (hr != S_OK) return hr;
    CTransformOutputPin* output = transform_->output_pin();
    if (!output->IsConnected()) return S_OK;
    // A copy: the output's type may change on the streaming thread meanwhile.
    CMediaType current;
    hr = output->ConnectionMediaType(&current);
    if (FAILED(hr)) return hr;
    return transform_->CheckTransform(type, &current);
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::Receive(IMediaSample* sample) {
    CAutoLock lock(transform_->receive_lock());
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    return transform_->Receive(sample);
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::ReceiveCanBlock() {
    // Waiting for an output buffer can block, whatever downstream does.
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::EndOfStream() {
    CAutoLock lock(transform_->receive_lock());
    HRESULT hr = CBaseInputPin::EndOfStream();
    if (hr != S_OK) return hr;
    return transform_->EndOfStream();
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::BeginFlush() {
    CAutoLock lock(lock_);
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    CBaseInputPin::BeginFlush();
    return transform_->BeginFlush();
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::EndFlush() {
    CAutoLock lock(lock_);
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    HRESULT hr = transform_->EndFlush();
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                                         double rate) {
    CAutoLock lock(transform_->receive_lock());
    CBaseInputPin::NewSegment(start, stop, rate);
    return transform_->NewSegment(start, stop, rate);
}

// --- CTransformOutputPin ---

CTransformOutputPin::CTransformOutputPin(CTransformFilter* filter, CCritSec* lock)
    : CBaseOutputPin(filter, lock, L"XForm Out"),
      transform_(filter),
      seeking_(static_cast<IPin*>(this), filter->input_pin()) {}

HRESULT STDMETHODCALLTYPE CTransformOutputPin::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMediaSeeking)) {
        *out = static_cast<IMediaSeeking*>(&seeking_);
        AddRef();  // the reference handed out
        return S_OK;
    }
    return CBaseOutputPin::QueryInterface(iid, out);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* peer) {
    // No output type can be judged before the input type is known.
    if (!transform_->input_pin()->IsConnected()) return E_UNEXPECTED;
    return CBaseOutputPin::CheckConnect(peer);
}

HRESULT CTransformOutputPin::CheckMediaType(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    // A copy: a downstream QueryAccept may come from another thread while a
    // sample changes the input's type.
    CMediaType current;
    if (FAILED(transform_->input_pin()->ConnectionMediaType(&current))) return E_UNEXPECTED;
    return transform_->CheckTransform(&current, type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type) {
    if (!type) return E_POINTER;
    if (!transform_->input_pin()->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return transform_->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator,
                                              ALLOCATOR_PROPERTIES* props) {
    return transform_->DecideBufferSize(allocator, props);
}

// --- CTransformFilter ---

CTransformFilter::CTransformFilter(const wchar_t* name, IUnknown* outer, REFCLSID clsid)
    : CBaseFilter(name, outer, &filter_lock_, clsid),
      input_(this, &filter_lock_),
      output_(this, &filter_lock_),
      seeking_(GetOwner(), &input_) {}

CTransformFilter::~CTransformFilter() = default;

HRESULT STDMETHODCALLTYPE CTransformFilter::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(&seeking_), out);
    return CBaseFilter::NonDelegatingQueryInterface(iid, out);
}

CBasePin* CTransformFilter::GetPin(int index) {
    if (index == 0) return &input_;
    if (index == 1) return &output_;
    return nullptr;
}

HRESULT STDMETHODCALLTYPE CTransformFilter::Pause() {
    CAutoLock lock(&filter_lock_);
    if (state_ != State_Stopped || !input_.IsConnected() || !output_.IsConnected())
        return CBaseFilter::Pause();
    {
        CAutoLock receiving(&receive_lock_);
        HRESULT hr = StartStreaming();
        if (FAILED(hr)) return hr;
    }
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) {
        // The pins did not start: back to where StartStreaming found us.
        CAutoLock receiving(&receive_lock_);
        StopStreaming();
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CTransformFilter::Stop() {
    CAutoLock lock(&filter_lock_);
    if (state_ == State_Stopped) return S_OK;
    if (!input_.IsConnected() || !output_.IsConnected()) return CBaseFilter::Stop();
    // The input first, so that no new sample gets in; then wait for the one
    // in progress (the receive lock) before the output buffers go.
    input_.Inactive();
    CAutoLock receiving(&receive_lock_);
    output_.Inactive();
    HRESULT hr = StopStreaming();
    if (FAILED(hr)) return hr;
    state_ = State_Stopped;
    return S_OK;
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* sample, ComPtr<IMediaSample>* out) {
    out->reset();
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT times = sample->GetTime(&start, &stop);
    bool has_start = times == S_OK || times == VFW_S_NO_STOP_TIME;
    bool has_stop = times == S_OK;
    bool sync = sample->IsSyncPoint() == S_OK;
    bool discontinuity = sample->IsDiscontinuity() == S_OK;
    DWORD flags = 0;
    if (!sync) flags |= AM_GBF_NOTASYNCPOINT;
    if (discontinuity) flags |= AM_GBF_PREVFRAMESKIPPED;
    ComPtr<IMediaSample> output;
    HRESULT hr = output_.GetDeliveryBuffer(output.put(), has_start ? &start : nullptr,
                                           has_stop ? &stop : nullptr, flags);
    if (FAILED(hr)) return hr;
    if (!output) return E_UNEXPECTED;
    // A recycled sample may still carry the times of its last use.
    output->SetTime(has_start ? &start : nullptr, has_stop ? &stop : nullptr);
    LONGLONG media_start = 0, media_stop = 0;
    if (sample->GetMediaTime(&media_start, &media_stop) == S_OK)
        output->SetMediaTime(&media_start, &media_stop);
    else
        output->SetMediaTime(nullptr, nullptr);
    output->SetSyncPoint(sync);
    output->SetPreroll(sample->IsPreroll() == S_OK);
    output->SetDiscontinuity(discontinuity);
    *out = std::move(output);
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
    ComPtr<IMediaSample> output;
    HRESULT hr = InitializeOutputSample(sample, &output);
    if (FAILED(hr)) return hr;
    hr = Transform(sample, output.get());
    if (hr == S_OK) return output_.Deliver(output.get());
    if (hr == S_FALSE) return S_OK;  // the subclass dropped the frame
    return hr;
}

HRESULT CTransformFilter::EndOfStream() {
    return output_.DeliverEndOfStream();
}

HRESULT CTransformFilter::BeginFlush() {
    return output_.IsConnected() ? output_.DeliverBeginFlush() : S_OK;
}

HRESULT CTransformFilter::EndFlush() {
    {
        // A sample still on its way out finishes before the flush ends.
        CAutoLock receiving(&receive_lock_);
    }
    return output_.IsConnected() ? output_.DeliverEndFlush() : S_OK;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return output_.IsConnected() ? output_.DeliverNewSegment(start, stop, rate) : S_OK;
}

}  // namespace dshow
