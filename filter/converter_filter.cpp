#include "filter/converter_filter.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "dshow/media_type.h"
#include "engine/method_table.h"
#include "filter/frame_kind.h"
#include "filter/media_type_rules.h"
#include "filter/media_type_view.h"
#include "settings/class_ids.h"
#include "settings/registry_settings.h"

namespace quarv {

namespace {

// Samples report their sizes as signed longs; a negative one holds nothing.
std::size_t sample_bytes(long size) {
    return size > 0 ? std::size_t(size) : 0;
}

}  // namespace

ConverterFilterPlatform& converter_filter_platform() {
    static ConverterFilterPlatform platform;
    return platform;
}

dshow::CUnknown* ConverterFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    ConverterFilter* filter = new (std::nothrow) ConverterFilter(outer);
    if (!filter) {
        if (hr) *hr = E_OUTOFMEMORY;
        return nullptr;
    }
    return filter;
}

ConverterFilter::ConverterFilter(IUnknown* outer)
    : dshow::CTransformFilter(nullptr, outer, CLSID_ConverterFilter) {
    // The history lives from streaming start to stop, whichever methods run.
    converter_.clear_on_method_switch(false);
    geometry_.store(FrameGeometry{});
    ConverterSettings loaded;
    load_settings(loaded);
    for (const SettingsFieldRule& rule : kSettingsFieldRules)
        settings_[int(rule.field)].store(field_of(loaded, rule.field));
}

ConverterFilter::~ConverterFilter() {
    ReleaseHistory();
    save_settings(settings());
}

ConverterSettings ConverterFilter::settings() const {
    ConverterSettings now;
    for (const SettingsFieldRule& rule : kSettingsFieldRules)
        field_of(now, rule.field) = settings_[int(rule.field)].load(std::memory_order_relaxed);
    return now;
}

HRESULT STDMETHODCALLTYPE ConverterFilter::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (IsEqualIID(iid, IID_ISpecifyPropertyPages)) {
        if (!out) return E_POINTER;
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), out);
    }
    if (IsEqualIID(iid, IID_IConversionSettings) || IsEqualIID(iid, IID_IConversionSettings2)) {
        if (!out) return E_POINTER;
        return GetInterface(static_cast<IConversionSettings2*>(this), out);
    }
    return dshow::CTransformFilter::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE ConverterFilter::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    pages->cElems = 1;
    pages->pElems = static_cast<GUID*>(converter_filter_platform().task_mem_alloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->pElems[0] = CLSID_ConverterPropertyPage;
    return S_OK;
}

// --- IConversionSettings -------------------------------------------------

// Each get and set is one indivisible access to one field, which is all the
// settings need: no caller reads or changes two fields as one. Relaxed order
// suffices, since a field's value carries no other data with it.
HRESULT ConverterFilter::SetField(SettingsField field, uint32_t value) {
    if (!in_range(field, value)) return E_INVALIDARG;
    settings_[int(field)].store(value, std::memory_order_relaxed);
    return S_OK;
}

HRESULT ConverterFilter::GetField(SettingsField field, uint32_t* value) const {
    if (!value) return E_POINTER;
    *value = settings_[int(field)].load(std::memory_order_relaxed);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConverterFilter::GetMethod(uint32_t* value) {
    return GetField(SettingsField::method, value);
}
HRESULT STDMETHODCALLTYPE ConverterFilter::SetMethod(uint32_t value) {
    return SetField(SettingsField::method, value);
}
HRESULT STDMETHODCALLTYPE ConverterFilter::SetFieldThreshold(uint32_t value) {
    return SetField(SettingsField::field_threshold, value);
}
HRESULT STDMETHODCALLTYPE ConverterFilter::GetFieldThreshold(uint32_t* value) {
    return GetField(SettingsField::field_threshold, value);
}
HRESULT STDMETHODCALLTYPE ConverterFilter::SetFrameThreshold(uint32_t value) {
    return SetField(SettingsField::frame_threshold, value);
}
HRESULT STDMETHODCALLTYPE ConverterFilter::GetFrameThreshold(uint32_t* value) {
    return GetField(SettingsField::frame_threshold, value);
}
HRESULT STDMETHODCALLTYPE ConverterFilter::SetDisplayMode(uint32_t value) {
    return SetField(SettingsField::display_mode, value);
}
HRESULT STDMETHODCALLTYPE ConverterFilter::GetDisplayMode(uint32_t* value) {
    return GetField(SettingsField::display_mode, value);
}

HRESULT STDMETHODCALLTYPE ConverterFilter::GetAutoMethod(uint32_t* value) {
    return GetField(SettingsField::auto_method, value);
}
HRESULT STDMETHODCALLTYPE ConverterFilter::SetAutoMethod(uint32_t value) {
    return SetField(SettingsField::auto_method, value);
}
HRESULT STDMETHODCALLTYPE ConverterFilter::GetMethodInUse(uint32_t* value) {
    if (!value) return E_POINTER;
    const ConverterSettings now = settings();
    const uint32_t last = auto_in_use_.load(std::memory_order_relaxed);
    if (!now.auto_method)
        *value = now.method;
    else if (last != kNoMethodYet)
        *value = last;
    else
        *value = auto_method(frame_kind(geometry_.load_format().interlace_flags, std::nullopt));
    return S_OK;
}

// --- media types ---------------------------------------------------------

HRESULT ConverterFilter::CheckInputType(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    return accepts_input_type(view_of(*type)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT ConverterFilter::CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) {
    if (!in || !out) return E_POINTER;
    switch (check_transform(view_of(*in), view_of(*out)).decision) {
        case TransformDecision::accepted:
            return S_OK;
        case TransformDecision::no_bitmap_header:
            return E_UNEXPECTED;
        case TransformDecision::refused:
            break;
    }
    return VFW_E_INVALIDMEDIATYPE;
}

// One proposal per output subtype, in their order (YUY2 first): a downstream
// pin that takes only UYVY finds it here.
HRESULT ConverterFilter::GetMediaType(int position, dshow::CMediaType* type) {
    if (position < 0) return E_INVALIDARG;
    if (position >= kOutputSubtypeCount) return VFW_S_NO_MORE_ITEMS;
    if (!type) return E_POINTER;
    const HRESULT hr = input_pin()->ConnectionMediaType(type);
    if (FAILED(hr)) return hr;
    const OutputSubtype& output = kOutputSubtypes[position];
    std::memcpy(&type->subtype, &output.subtype, sizeof type->subtype);
    const MediaTypeView view = view_of(*type);
    const std::optional<std::size_t> header = bitmap_header_offset(view);
    if (!header) return E_UNEXPECTED;
    ProposedOutput proposal;
    if (propose_output(view, &proposal, output) != ProposalResult::ok)
        return VFW_E_INVALIDMEDIATYPE;
    apply_proposal(type->pbFormat, *header, proposal);
    return S_OK;
}

HRESULT ConverterFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
    if (!allocator || !props) return E_POINTER;
    dshow::CMediaType out;
    HRESULT hr = output_pin()->ConnectionMediaType(&out);
    if (FAILED(hr)) return hr;
    const std::optional<VideoFormat> format = read_video_format(view_of(out));
    if (!format) return E_UNEXPECTED;
    const std::optional<int32_t> size = dib_image_size(format->bitmap);
    // The output is now connected: its pair with the input is the one in force.
    if (!size || !RecordGeometry(input_pin()->CurrentMediaType(), out))
        return VFW_E_INVALIDMEDIATYPE;
    props->cbBuffer = *size;

    ReleaseHistory();
    if (!AllocateHistory(
            std::size_t(history_buffer_bytes(geometry().in_width, geometry().in_height))))
        return E_OUTOFMEMORY;
    converter_.reset();
    if (props->cbAlign == 0) props->cbAlign = 1;
    if (props->cBuffers == 0) props->cBuffers = 1;

    ALLOCATOR_PROPERTIES actual = {};
    hr = allocator->SetProperties(props, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
}

// --- streaming -----------------------------------------------------------

HRESULT ConverterFilter::StartStreaming() {
    // Whatever was reconnected while stopped, frames follow the types now
    // in force on both pins.
    const FrameGeometry previous = geometry();
    RecordGeometry(input_pin()->CurrentMediaType(), output_pin()->CurrentMediaType());
    if (history_ && !FitHistoryToGeometry(previous)) return E_OUTOFMEMORY;
    ClearHistoryArea();
    converter_.reset();
    auto_in_use_.store(kNoMethodYet, std::memory_order_relaxed);
    drops_.start_stream();
    return S_OK;
}

HRESULT ConverterFilter::StopStreaming() {
    ClearHistoryArea();
    converter_.reset();
    return S_OK;
}

HRESULT ConverterFilter::Transform(IMediaSample* in, IMediaSample* out) {
    if (!in || !out) return E_POINTER;
    const FrameGeometry previous = geometry();
    bool types_changed = false;
    const auto adopt_types_in_force = [&] {
        RecordGeometry(input_pin()->CurrentMediaType(), output_pin()->CurrentMediaType());
        // Should no larger buffer be had, the old one stays and the frames
        // that do not fit it are skipped.
        if (history_) FitHistoryToGeometry(previous);
    };

    // A new input type was accepted by the input pin before this call.
    if (dshow::AttachedMediaType(in)) types_changed = true;
    // A new output type from downstream: it must convert from the input's.
    if (const dshow::MediaTypePtr attached = dshow::AttachedMediaType(out)) {
        const HRESULT check = CheckTransform(&input_pin()->CurrentMediaType(), attached.get());
        if (check != S_OK) {
            // The input pin has taken its new type all the same: the frames
            // after this one follow it.
            if (types_changed) adopt_types_in_force();
            return E_FAIL;
        }
        output_pin()->SetMediaType(attached.get());
        types_changed = true;
    }
    if (types_changed) adopt_types_in_force();

    BYTE* src = nullptr;
    HRESULT hr = in->GetPointer(&src);
    if (FAILED(hr)) return hr;
    BYTE* dst = nullptr;
    hr = out->GetPointer(&dst);
    if (FAILED(hr)) return hr;

    if (!history_) return E_POINTER;
    uint64_t data_length = 0;
    const char* misfit = ConvertFrame(in, src, sample_bytes(in->GetActualDataLength()), dst,
                                      sample_bytes(out->GetSize()), &data_length);
    if (misfit) {
        // The frame does not fit the buffers it would be written to: it is
        // dropped (upstream hears S_OK), see FrameDrops.
        if (drops_.dropped()) ReportDropRun(misfit);
        return S_FALSE;
    }
    out->SetActualDataLength(long(data_length));
    out->SetSyncPoint(TRUE);
    if (drops_.delivering()) out->SetDiscontinuity(TRUE);
    return S_OK;
}

uint32_t ConverterFilter::MethodFor(IMediaSample* in, const ConverterSettings& now,
                                    const PairFormat& pair) const {
    if (!now.auto_method) return now.method;
    std::optional<uint32_t> sample_flags;
    if (sample_flags_matter(pair.interlace_flags)) {
        dshow::ComPtr<IMediaSample2> sample2;
        AM_SAMPLE2_PROPERTIES props = {};
        if (SUCCEEDED(in->QueryInterface(IID_IMediaSample2, sample2.put_void())) &&
            SUCCEEDED(sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props))))
            sample_flags = props.dwTypeSpecificFlags;
    }
    return auto_method(frame_kind(pair.interlace_flags, sample_flags));
}

const char* ConverterFilter::ConvertFrame(IMediaSample* in, const uint8_t* src,
                                          std::size_t src_size, uint8_t* dst, std::size_t dst_size,
                                          uint64_t* data_length) {
    // The geometry, layouts and interlace flags of one pair of types,
    // whatever another thread records meanwhile; the settings as they are
    // now, each read once.
    const PairFormat pair = geometry_.load_format();
    const FrameGeometry& g = pair.geometry;
    ConverterSettings now = settings();
    now.method = MethodFor(in, now, pair);
    const KernelParams params = {int32_t(now.field_threshold), int32_t(now.frame_threshold),
                                 int32_t(now.display_mode)};
    if (dst_size < output_frame_bytes(g.out_width, g.in_height))
        return "output buffer too small for the frame";
    if (src_size < input_frame_bytes_of(pair.source, g)) return "input data shorter than the frame";
    if (keeps_history(now.method) && history_size_ < history_buffer_bytes(g.in_width, g.in_height))
        return "history buffer too small for the frame";
    const ConvertResult r =
        converter_.convert(input_frame_view(pair.source, src, g),
                           output_frame_view(pair.dest, dst, g), now.method, params);
    if (r != ConvertResult::ok) return describe(r);
    if (now.auto_method) auto_in_use_.store(now.method, std::memory_order_relaxed);
    // The HistoryBuffer's tail holds the parameters of the last frame.
    if (history_size_ >= history_buffer_bytes(g.in_width, g.in_height))
        std::memcpy(history_ + luma_plane_bytes(g.in_width, g.in_height), &params, sizeof params);
    *data_length = output_frame_bytes(g.out_width, g.out_height);
    return nullptr;
}

void ConverterFilter::ReportDropRun(const char* why) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "quarv: %u frames in a row did not fit their buffers (%s); stream aborted\n",
                  unsigned(FrameDrops::kAbortAfterDrops), why);
    OutputDebugStringA(message);
    NotifyEvent(EC_ERRORABORT, LONG_PTR(kFramesDoNotFit), 0);
}

// --- geometry and HistoryBuffer ------------------------------------------

FrameGeometry ConverterFilter::geometry() {
    return geometry_.load();
}

bool ConverterFilter::RecordGeometry(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out) {
    const TransformCheck check = check_transform(view_of(in), view_of(out));
    if (check.decision != TransformDecision::accepted) return false;
    geometry_.store(PairFormat{check.geometry, check.source, check.dest, check.interlace_flags});
    return true;
}

bool ConverterFilter::AllocateHistory(std::size_t size) {
    // Committed pages arrive zero-filled.
    void* buffer = converter_filter_platform().page_alloc(nullptr, size, MEM_COMMIT | MEM_RESERVE,
                                                          PAGE_READWRITE);
    if (!buffer) return false;
    ReleaseHistory();
    history_ = static_cast<uint8_t*>(buffer);
    history_size_ = size;
    converter_.use_history_buffer(history_, history_size_);
    return true;
}

void ConverterFilter::ReleaseHistory() {
    converter_.use_history_buffer(nullptr, 0);
    if (history_) converter_filter_platform().page_free(history_, 0, MEM_RELEASE);
    history_ = nullptr;
    history_size_ = 0;
}

bool ConverterFilter::FitHistoryToGeometry(const FrameGeometry& previous) {
    const FrameGeometry now = geometry();
    const std::size_t needed = std::size_t(history_buffer_bytes(now.in_width, now.in_height));
    if (history_size_ < needed) return AllocateHistory(needed);
    if (now.in_width != previous.in_width || now.in_height != previous.in_height)
        ClearHistoryArea();
    return true;
}

void ConverterFilter::ClearHistoryArea() {
    // The area, not the KernelParams tail.
    if (history_ && history_size_ > kHistoryTailBytes)
        std::memset(history_, 0, history_size_ - kHistoryTailBytes);
}

}  // namespace quarv
