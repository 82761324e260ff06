#include "tests/windows/support/test_source.h"

#include <uuids.h>

#include <cstring>
#include <new>

namespace quarv_test {

namespace {

// A source's seeking: a fixed duration, and positions and rates recorded.
class SourceSeeking : public IMediaSeeking {
  public:
    explicit SourceSeeking(IUnknown* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return owner_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* c) override {
        *c = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* f) override {
        return IsEqualGUID(*f, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* f) override {
        *f = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* f) override {
        *f = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* f) override {
        return IsEqualGUID(*f, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* f) override {
        return IsEqualGUID(*f, TIME_FORMAT_MEDIA_TIME) ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* d) override {
        *d = TestSource::kDuration;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* s) override {
        *s = TestSource::kDuration;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* c) override {
        *c = position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG,
                                                const GUID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG*,
                                           DWORD) override {
        if (current &&
            (current_flags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning)
            position = *current;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override {
        if (current) *current = position;
        if (stop) *stop = TestSource::kDuration;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
        if (earliest) *earliest = 0;
        if (latest) *latest = TestSource::kDuration;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRate(double r) override {
        rate = r;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRate(double* r) override {
        *r = rate;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* p) override {
        *p = 0;
        return S_OK;
    }

    LONGLONG position = 0;
    double rate = 1.0;

  private:
    IUnknown* owner_;
};

}  // namespace

class TestSource::Pin : public dshow::CBaseOutputPin {
  public:
    Pin(TestSource* filter, dshow::CCritSec* lock, const AM_MEDIA_TYPE& type,
        const Options& options)
        : CBaseOutputPin(filter, lock, L"Out"),
          options_(options),
          seeking_(static_cast<IPin*>(this)) {
        offered_.Set(type);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out && options_.seekable && IsEqualIID(iid, IID_IMediaSeeking)) {
            *out = static_cast<IMediaSeeking*>(&seeking_);
            AddRef();
            return S_OK;
        }
        return CBaseOutputPin::QueryInterface(iid, out);
    }

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override {
        return IsEqualGUID(type->majortype, offered_.majortype) &&
                       IsEqualGUID(type->subtype, offered_.subtype) &&
                       IsEqualGUID(type->formattype, offered_.formattype)
                   ? S_OK
                   : S_FALSE;
    }

    HRESULT GetMediaType(int position, dshow::CMediaType* type) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        return type->Set(offered_);
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override {
        props->cBuffers = options_.buffer_count;
        props->cbBuffer =
            options_.buffer_size ? options_.buffer_size : static_cast<long>(offered_.lSampleSize);
        if (props->cbAlign == 0) props->cbAlign = 1;
        ALLOCATOR_PROPERTIES actual = {};
        HRESULT hr = allocator->SetProperties(props, &actual);
        if (FAILED(hr)) return hr;
        return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
    }

  protected:
    HRESULT CompleteConnect(IPin* peer) override {
        if (options_.negotiate_allocator) return CBaseOutputPin::CompleteConnect(peer);
        // Our own allocator, and the downstream pin never hears of it.
        dshow::ComPtr<IMemAllocator> allocator;
        HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IMemAllocator, allocator.put_void());
        if (FAILED(hr)) return hr;
        ALLOCATOR_PROPERTIES props = {};
        hr = DecideBufferSize(allocator.get(), &props);
        if (FAILED(hr)) return hr;
        allocator_ = std::move(allocator);
        return S_OK;
    }

  public:
    Options options_;
    dshow::CMediaType offered_;
    SourceSeeking seeking_;
};

const CLSID kTestSourceClsid = {
    0x6a1f3c52, 0x2f0e, 0x4c1b, {0x9d, 0x51, 0x17, 0x3e, 0x20, 0x8b, 0x44, 0x01}};

TestSource* TestSource::Create(const AM_MEDIA_TYPE& type, const Options& options) {
    auto* source = new TestSource(type, options);
    source->NonDelegatingAddRef();
    return source;
}

TestSource::TestSource(const AM_MEDIA_TYPE& type, const Options& options)
    : CBaseFilter(L"test source", nullptr, &lock_, kTestSourceClsid),
      pin_(new Pin(this, &lock_, type, options)) {}

TestSource::~TestSource() {
    delete pin_;
}

IPin* TestSource::pin() {
    return pin_;
}
LONGLONG TestSource::seek_position() const {
    return pin_->seeking_.position;
}
double TestSource::rate() const {
    return pin_->seeking_.rate;
}

dshow::CBasePin* TestSource::GetPin(int index) {
    return index == 0 ? pin_ : nullptr;
}

HRESULT TestSource::Deliver(const std::vector<uint8_t>& bytes, const SampleProperties& p) {
    dshow::ComPtr<IMediaSample> sample;
    HRESULT hr = pin_->GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    hr = sample->GetPointer(&data);
    if (SUCCEEDED(hr) && static_cast<long>(bytes.size()) > sample->GetSize()) hr = E_INVALIDARG;
    if (SUCCEEDED(hr)) {
        if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
        sample->SetActualDataLength(static_cast<long>(bytes.size()));
        REFERENCE_TIME start = p.start, stop = p.stop;
        sample->SetTime(p.has_time ? &start : nullptr, p.has_time ? &stop : nullptr);
        LONGLONG media_start = p.media_start, media_stop = p.media_stop;
        sample->SetMediaTime(p.has_media_time ? &media_start : nullptr,
                             p.has_media_time ? &media_stop : nullptr);
        sample->SetSyncPoint(p.sync_point);
        sample->SetPreroll(p.preroll);
        sample->SetDiscontinuity(p.discontinuity);
        if (p.type) sample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(p.type));
        hr = pin_->Deliver(sample.get());
    }
    return hr;
}

HRESULT TestSource::DeliverEndOfStream() {
    return pin_->DeliverEndOfStream();
}
HRESULT TestSource::DeliverBeginFlush() {
    return pin_->DeliverBeginFlush();
}
HRESULT TestSource::DeliverEndFlush() {
    return pin_->DeliverEndFlush();
}
HRESULT TestSource::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return pin_->DeliverNewSegment(start, stop, rate);
}

}  // namespace quarv_test
