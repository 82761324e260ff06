#include "tests/windows/support/test_sink.h"

#include <uuids.h>

#include <cstdio>

#include "dshow/media_type.h"

namespace quarv_test {

// A memory allocator that can stamp a media type on one buffer.
class TestSink::Allocator : public dshow::CUnknown, public IMemAllocator {
  public:
    static HRESULT Create(Allocator** out) {
        *out = nullptr;
        auto* a = new Allocator();
        a->NonDelegatingAddRef();
        HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IMemAllocator, a->inner_.put_void());
        if (FAILED(hr)) {
            a->NonDelegatingRelease();
            return hr;
        }
        *out = a;
        return S_OK;
    }

    DSHOW_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IMemAllocator))
            return GetInterface(static_cast<IMemAllocator*>(this), out);
        return CUnknown::NonDelegatingQueryInterface(iid, out);
    }

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request,
                                            ALLOCATOR_PROPERTIES* actual) override {
        return inner_->SetProperties(request, actual);
    }
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* props) override {
        return inner_->GetProperties(props);
    }
    HRESULT STDMETHODCALLTYPE Commit() override { return inner_->Commit(); }
    HRESULT STDMETHODCALLTYPE Decommit() override { return inner_->Decommit(); }
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                        REFERENCE_TIME* stop, DWORD flags) override {
        HRESULT hr = inner_->GetBuffer(sample, start, stop, flags);
        std::lock_guard<std::mutex> hold(lock_);
        if (SUCCEEDED(hr) && pending_.IsValid()) {
            (*sample)->SetMediaType(&pending_);
            pending_.Clear();
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override {
        return inner_->ReleaseBuffer(sample);
    }

    void Attach(const AM_MEDIA_TYPE& type) {
        std::lock_guard<std::mutex> hold(lock_);
        pending_.Set(type);
    }

  private:
    Allocator() : CUnknown(nullptr) {}
    ~Allocator() override = default;
    dshow::ComPtr<IMemAllocator> inner_;
    std::mutex lock_;
    dshow::CMediaType pending_;
};

class TestSink::Pin : public dshow::CBaseInputPin {
  public:
    Pin(TestSink* sink, dshow::CCritSec* lock, const Options& options)
        : CBaseInputPin(sink, lock, L"In"), sink_(sink), options_(options) {}
    ~Pin() override {
        if (offered_) offered_->NonDelegatingRelease();
    }

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override {
        if (options_.accept && !options_.accept(*type)) return S_FALSE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override {
        if (!allocator) return E_POINTER;
        *allocator = nullptr;
        if (!options_.offer_allocator) return VFW_E_NO_ALLOCATOR;
        dshow::CAutoLock hold(lock_);
        if (!offered_) {
            HRESULT hr = Allocator::Create(&offered_);
            if (FAILED(hr)) return hr;
        }
        *allocator = offered_;
        offered_->AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL read_only) override {
        {
            std::lock_guard<std::mutex> hold(sink_->record_lock_);
            ++notify_calls_;
            if (allocator) allocator->GetProperties(&notified_);
            notified_own_ = offered_ && allocator == static_cast<IMemAllocator*>(offered_);
            if (refuse_left_ > 0) {
                --refuse_left_;
                return E_FAIL;
            }
        }
        return CBaseInputPin::NotifyAllocator(allocator, read_only);
    }

    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
        if (!options_.has_requirements) return E_NOTIMPL;
        if (!props) return E_POINTER;
        *props = options_.requirements;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override {
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK) return hr;
        ReceivedSample r;
        BYTE* data = nullptr;
        if (SUCCEEDED(sample->GetPointer(&data)) && data) {
            long length = sample->GetActualDataLength();
            if (length > 0) r.bytes.assign(data, data + length);
        }
        r.size = sample->GetSize();
        r.time_result = sample->GetTime(&r.start, &r.stop);
        r.media_time_result = sample->GetMediaTime(&r.media_start, &r.media_stop);
        r.sync_point = sample->IsSyncPoint() == S_OK;
        r.preroll = sample->IsPreroll() == S_OK;
        r.discontinuity = sample->IsDiscontinuity() == S_OK;
        AM_MEDIA_TYPE* type = nullptr;
        if (sample->GetMediaType(&type) == S_OK && type) {
            r.carried_type = true;
            dshow::DeleteMediaType(type);
        }
        std::lock_guard<std::mutex> hold(sink_->record_lock_);
        sink_->samples_.push_back(std::move(r));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE EndOfStream() override {
        HRESULT hr = CBaseInputPin::EndOfStream();
        if (options_.on_end_of_stream) options_.on_end_of_stream();
        Record("eos");
        sink_->NotifyEvent(EC_COMPLETE, S_OK, 0);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE BeginFlush() override {
        Record("begin-flush");
        return CBaseInputPin::BeginFlush();
    }
    HRESULT STDMETHODCALLTYPE EndFlush() override {
        Record("end-flush");
        return CBaseInputPin::EndFlush();
    }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                         double rate) override {
        char text[96];
        std::snprintf(text, sizeof(text), "segment %lld %lld %g", static_cast<long long>(start),
                      static_cast<long long>(stop), rate);
        Record(text);
        return CBaseInputPin::NewSegment(start, stop, rate);
    }

    void Record(const std::string& event) {
        std::lock_guard<std::mutex> hold(sink_->record_lock_);
        sink_->events_.push_back(event);
    }

    TestSink* sink_;
    Options options_;
    Allocator* offered_ = nullptr;
    int notify_calls_ = 0;
    int refuse_left_ = options_.refuse_notify;
    ALLOCATOR_PROPERTIES notified_ = {};
    bool notified_own_ = false;
};

const CLSID kTestSinkClsid = {
    0x6a1f3c52, 0x2f0e, 0x4c1b, {0x9d, 0x51, 0x17, 0x3e, 0x20, 0x8b, 0x44, 0x02}};

TestSink* TestSink::Create(const Options& options) {
    auto* sink = new TestSink(options);
    sink->NonDelegatingAddRef();
    return sink;
}

TestSink::TestSink(const Options& options)
    : CBaseFilter(L"test sink", nullptr, &lock_, kTestSinkClsid),
      pin_(new Pin(this, &lock_, options)),
      seeking_(GetOwner(), pin_) {}

HRESULT STDMETHODCALLTYPE TestSink::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(&seeking_), out);
    return CBaseFilter::NonDelegatingQueryInterface(iid, out);
}

TestSink::~TestSink() {
    delete pin_;
}

IPin* TestSink::pin() {
    return pin_;
}
dshow::CBasePin* TestSink::GetPin(int index) {
    return index == 0 ? pin_ : nullptr;
}

void TestSink::AttachTypeToNextBuffer(const AM_MEDIA_TYPE& type) {
    dshow::ComPtr<IMemAllocator> allocator;
    if (SUCCEEDED(pin_->GetAllocator(allocator.put())) && allocator) pin_->offered_->Attach(type);
}

std::vector<ReceivedSample> TestSink::samples() {
    std::lock_guard<std::mutex> hold(record_lock_);
    return samples_;
}

std::vector<std::string> TestSink::events() {
    std::lock_guard<std::mutex> hold(record_lock_);
    return events_;
}

ALLOCATOR_PROPERTIES TestSink::notified_properties() {
    std::lock_guard<std::mutex> hold(record_lock_);
    return pin_->notified_;
}

int TestSink::notify_calls() {
    std::lock_guard<std::mutex> hold(record_lock_);
    return pin_->notify_calls_;
}

bool TestSink::notified_own_allocator() {
    std::lock_guard<std::mutex> hold(record_lock_);
    return pin_->notified_own_;
}

}  // namespace quarv_test
