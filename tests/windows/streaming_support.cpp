#include "streaming_support.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <cstring>
#include <random>
#include <utility>

namespace quarv::test {

AM_MEDIA_TYPE make_video_type(const VideoType& want) {
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    const uint32_t fourcc = want.fourcc ? want.fourcc : want.yuy2 ? 0x32595559 : 0x32315659;
    const bool packed = fourcc == 0x32595559 || fourcc == kFourccUYVY;
    mt.subtype = MEDIASUBTYPE_YV12;
    mt.subtype.Data1 = fourcc;
    mt.bFixedSizeSamples = TRUE;
    mt.formattype = want.v2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
    const ULONG size = want.v2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
    mt.cbFormat = size;
    mt.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
    std::memset(mt.pbFormat, 0, size);
    BITMAPINFOHEADER* bih;
    if (want.v2) {
        auto* vih = reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat);
        vih->rcSource = want.source;
        vih->rcTarget = want.target;
        vih->AvgTimePerFrame = 400000;
        vih->dwPictAspectRatioX = 4;
        vih->dwPictAspectRatioY = 3;
        vih->dwInterlaceFlags = want.interlace_flags;
        bih = &vih->bmiHeader;
    } else {
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
        vih->rcSource = want.source;
        vih->rcTarget = want.target;
        vih->AvgTimePerFrame = 400000;
        bih = &vih->bmiHeader;
    }
    bih->biSize = sizeof(BITMAPINFOHEADER);
    bih->biWidth = want.width;
    bih->biHeight = want.height;
    bih->biPlanes = 1;
    const uint64_t pixels = uint64_t(want.width < 0 ? 0 : want.width) *
                            uint64_t(want.height < 0 ? -int64_t(want.height) : want.height);
    bih->biCompression = fourcc;
    if (packed) {
        bih->biBitCount = 16;
        bih->biSizeImage = DWORD(pixels * 2);
    } else {
        bih->biBitCount = 12;
        bih->biSizeImage = DWORD(pixels * 3 / 2);
    }
    mt.lSampleSize = bih->biSizeImage;
    return mt;
}

std::vector<uint8_t> random_yv12(int32_t width, int32_t height, uint32_t seed) {
    std::vector<uint8_t> frame(std::size_t(input_frame_bytes(width, height)));
    std::mt19937 random(seed);
    for (uint8_t& b : frame) b = uint8_t(random() >> 24);
    return frame;
}

std::vector<uint8_t> yv12_as(const std::vector<uint8_t>& yv12, int32_t width, int32_t height,
                             uint32_t fourcc) {
    const std::size_t luma = std::size_t(width) * height, chroma = luma / 4;
    std::vector<uint8_t> out(yv12);
    const uint8_t* v = yv12.data() + luma;
    const uint8_t* u = v + chroma;
    uint8_t* c = out.data() + luma;
    for (std::size_t i = 0; i < chroma; ++i) {
        if (fourcc == kFourccNV12) {
            c[2 * i] = u[i];
            c[2 * i + 1] = v[i];
        } else {
            c[i] = u[i];
            c[chroma + i] = v[i];
        }
    }
    return out;
}

std::vector<uint8_t> yuy2_as_uyvy(std::vector<uint8_t> yuy2) {
    for (std::size_t i = 0; i + 3 < yuy2.size(); i += 4) {
        std::swap(yuy2[i], yuy2[i + 1]);
        std::swap(yuy2[i + 2], yuy2[i + 3]);
    }
    return yuy2;
}

// --- TestSource ----------------------------------------------------------

TestSourcePin::TestSourcePin(TestSource* filter, dshow::CCritSec* lock)
    : dshow::CBaseOutputPin(filter, lock, L"Out"), source_(filter) {}

HRESULT TestSourcePin::CheckMediaType(const AM_MEDIA_TYPE* type) {
    const AM_MEDIA_TYPE& own = source_->type();
    if (!type || !IsEqualGUID(type->majortype, own.majortype) ||
        !IsEqualGUID(type->subtype, own.subtype) ||
        !IsEqualGUID(type->formattype, own.formattype) || type->cbFormat != own.cbFormat ||
        std::memcmp(type->pbFormat, own.pbFormat, own.cbFormat))
        return S_FALSE;
    return S_OK;
}

HRESULT TestSourcePin::GetMediaType(int position, dshow::CMediaType* type) {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return type->Set(source_->type());
}

HRESULT TestSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
    if (props->cbBuffer < source_->buffer_size()) props->cbBuffer = source_->buffer_size();
    if (props->cBuffers < 1) props->cBuffers = 1;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(props, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
}

TestSource* TestSource::Create(const AM_MEDIA_TYPE& type, long buffer_size) {
    TestSource* source = new TestSource(type, buffer_size);
    source->NonDelegatingAddRef();
    return source;
}

TestSource::TestSource(const AM_MEDIA_TYPE& type, long buffer_size)
    : dshow::CBaseFilter(nullptr, nullptr, &lock_, GUID_NULL),
      buffer_size_(buffer_size),
      pin_(this, &lock_) {
    type_.Set(type);
}

TestSource::~TestSource() = default;

dshow::CBasePin* TestSource::GetPin(int index) {
    return index == 0 ? &pin_ : nullptr;
}

HRESULT TestSource::Push(const std::vector<uint8_t>& frame, const AM_MEDIA_TYPE* new_type,
                         long data_length, const uint32_t* sample_flags) {
    dshow::ComPtr<IMediaSample> sample;
    HRESULT hr = pin_.GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const std::size_t room = std::size_t(sample->GetSize());
    std::memcpy(data, frame.data(), frame.size() < room ? frame.size() : room);
    sample->SetActualDataLength(data_length >= 0 ? data_length : long(frame.size()));
    sample->SetSyncPoint(FALSE);
    sample->SetDiscontinuity(FALSE);
    if (new_type) sample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(new_type));
    if (sample_flags) {
        dshow::ComPtr<IMediaSample2> sample2;
        hr = sample->QueryInterface(IID_IMediaSample2, sample2.put_void());
        if (FAILED(hr)) return hr;
        AM_SAMPLE2_PROPERTIES props = {};
        hr = sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props));
        if (FAILED(hr)) return hr;
        props.dwTypeSpecificFlags = *sample_flags;
        hr = sample2->SetProperties(sizeof props, reinterpret_cast<const BYTE*>(&props));
        if (FAILED(hr)) return hr;
    }
    return pin_.Deliver(sample.get());
}

// --- TestAllocator -------------------------------------------------------

TestAllocator* TestAllocator::Create() {
    dshow::ComPtr<IMemAllocator> inner;
    if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IMemAllocator, inner.put_void())))
        return nullptr;
    return new TestAllocator(std::move(inner));
}

TestAllocator::~TestAllocator() = default;

HRESULT STDMETHODCALLTYPE TestAllocator::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMemAllocator)) {
        *out = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TestAllocator::AddRef() {
    return ULONG(InterlockedIncrement(&refs_));
}

ULONG STDMETHODCALLTYPE TestAllocator::Release() {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return ULONG(left);
}

HRESULT STDMETHODCALLTYPE TestAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                       ALLOCATOR_PROPERTIES* actual) {
    if (!request) return E_POINTER;
    last_request_ = *request;
    ALLOCATOR_PROPERTIES granted = *request;
    granted.cbBuffer -= grant_less_;
    return inner_->SetProperties(&granted, actual);
}

HRESULT STDMETHODCALLTYPE TestAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    return inner_->GetProperties(props);
}

HRESULT STDMETHODCALLTYPE TestAllocator::Commit() {
    return inner_->Commit();
}

HRESULT STDMETHODCALLTYPE TestAllocator::Decommit() {
    return inner_->Decommit();
}

HRESULT STDMETHODCALLTYPE TestAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                                   REFERENCE_TIME* stop, DWORD flags) {
    HRESULT hr = inner_->GetBuffer(sample, start, stop, flags);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(mutex_);
    // A buffer coming back from an earlier use carries no old type.
    (*sample)->SetMediaType(nullptr);
    if (has_pending_) {
        (*sample)->SetMediaType(&pending_);
        has_pending_ = false;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE TestAllocator::ReleaseBuffer(IMediaSample* sample) {
    return inner_->ReleaseBuffer(sample);
}

void TestAllocator::AttachToNextSample(const AM_MEDIA_TYPE& type) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.Set(type);
    has_pending_ = true;
}

// --- TestSink ------------------------------------------------------------

TestSinkPin::TestSinkPin(TestSink* filter, dshow::CCritSec* lock)
    : dshow::CBaseInputPin(filter, lock, L"In"), sink_(filter) {}

HRESULT TestSinkPin::CheckMediaType(const AM_MEDIA_TYPE* type) {
    return type && IsEqualGUID(type->majortype, MEDIATYPE_Video) &&
                   (IsEqualGUID(type->subtype, MEDIASUBTYPE_YUY2) ||
                    IsEqualGUID(type->subtype, MEDIASUBTYPE_UYVY))
               ? S_OK
               : S_FALSE;
}

HRESULT STDMETHODCALLTYPE TestSinkPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    *allocator = sink_->allocator_.get();
    if (!*allocator) return VFW_E_NO_ALLOCATOR;
    (*allocator)->AddRef();  // the reference handed out
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSinkPin::Receive(IMediaSample* sample) {
    HRESULT hr = dshow::CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    ReceivedFrame frame;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    frame.data_length = sample->GetActualDataLength();
    frame.size = sample->GetSize();
    frame.sync_point = sample->IsSyncPoint() == S_OK;
    frame.discontinuity = sample->IsDiscontinuity() == S_OK;
    AM_MEDIA_TYPE* type = nullptr;
    if (sample->GetMediaType(&type) == S_OK && type) {
        frame.had_type = true;
        dshow::DeleteMediaType(type);
    }
    const long n = frame.data_length < frame.size ? frame.data_length : frame.size;
    if (data && n > 0) frame.bytes.assign(data, data + n);
    std::lock_guard<std::mutex> lock(sink_->frames_mutex_);
    sink_->frames_.push_back(std::move(frame));
    return S_OK;
}

TestSink* TestSink::Create() {
    TestSink* sink = new TestSink();
    sink->NonDelegatingAddRef();
    return sink;
}

TestSink::TestSink()
    : dshow::CBaseFilter(nullptr, nullptr, &lock_, GUID_NULL),
      pin_(this, &lock_),
      allocator_(dshow::ComPtr<TestAllocator>::attach(TestAllocator::Create())) {}

TestSink::~TestSink() = default;

dshow::CBasePin* TestSink::GetPin(int index) {
    return index == 0 ? &pin_ : nullptr;
}

std::vector<ReceivedFrame> TestSink::frames() {
    std::lock_guard<std::mutex> lock(frames_mutex_);
    return frames_;
}

void TestSink::clear_frames() {
    std::lock_guard<std::mutex> lock(frames_mutex_);
    frames_.clear();
}

}  // namespace quarv::test
