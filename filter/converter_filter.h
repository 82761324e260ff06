// ConverterFilter: the DirectShow transform filter "quarv to YUY2 converter".
// One input pin takes 4:2:0 video (YV12, I420, IYUV, NV12), one output pin
// gives 4:2:2 video of the same size (YUY2, proposed first, or UYVY); every
// input sample becomes one output sample converted by the method the settings
// select. The media-type decisions are the portable rules of
// media_type_rules.h; the pixels are the engine's Converter, one per filter,
// which keeps the field-adaptive methods' history in the filter's
// HistoryBuffer; this class is the COM shell around them.
//
// History. The HistoryBuffer lives from one buffer negotiation to the next
// and is cleared when streaming starts and when it stops, and when a type
// change gives frames of another size; a switch of method while streaming
// does not clear it (a history method picks up the luma it last left).
//
// Frame geometry. The geometry a frame is converted with is that of the pair
// of types actually in force on the two pins, and only that. CheckTransform
// decides, and records nothing: a pair that it refuses, or that a downstream
// QueryAccept merely asks about (possibly on another thread while frames
// stream), leaves the geometry alone. The geometry is recorded when a pair
// becomes the connection's types: when the output buffers are negotiated
// (output connection), when streaming starts (covering any reconnection while
// stopped), when Transform accepts a type that downstream attached to an
// output sample, and when an input sample carries a type the input pin
// accepted. It is kept in a GeometryCell with the two pins' layouts, which
// hands each frame the values of one store without a lock, so no frame can
// see half of a change (a new input layout with the old geometry, say).
//
// Buffer extents. Every frame is checked against the sizes of the three
// buffers it touches (the output sample's GetSize, the input sample's
// GetActualDataLength against its layout's frame, the HistoryBuffer's size
// when the method keeps history) before it is converted. A frame that does
// not fit is neither converted nor delivered: Transform answers S_FALSE,
// which the transform base turns into "nothing delivered, upstream hears
// S_OK", so the stream goes on. The next delivered frame is marked as a
// discontinuity; a run of FrameDrops::kAbortAfterDrops such frames sends
// EC_ERRORABORT with kFramesDoNotFit to the graph, once per stream, and one
// debug message (frame_drops.h). When a type change makes
// in_width * in_height larger, the HistoryBuffer is replaced by a zero-filled
// one of the size the new geometry needs.
//
// Settings. Each field is one std::atomic<uint32_t>: the methods of
// IConversionSettings2 (any thread) and Transform (the streaming thread, once
// per frame) each make one indivisible access to one field, so a frame sees
// every field either before or after a concurrent change, and no lock is
// needed or taken.
//
// Auto. With auto on, a frame's method is auto_method(frame_kind(...))
// (frame_kind.h): from the input type's VIDEOINFOHEADER2 interlace flags,
// which come with the geometry of the same type pair, and, in an interlaced
// stream, from the input sample's IMediaSample2 type-specific flags. Each
// frame reads auto, the method and the thresholds once, so a frame is
// converted wholly with the values before a change or wholly with those
// after it, field by field.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <cstdint>

#include "dshow/transform_filter.h"
#include "engine/converter.h"
#include "engine/frame_contract.h"
#include "filter/frame_drops.h"
#include "filter/geometry_cell.h"
#include "settings/conversion_settings.h"
#include "settings/settings.h"

namespace quarv {

// Where the filter gets its memory. The defaults are the platform's; tests
// (and fault injection) replace them to make an allocation fail, or to put
// the HistoryBuffer against an inaccessible page. page_free receives exactly
// what page_alloc returned, with the arguments VirtualFree takes for it.
struct ConverterFilterPlatform {
    decltype(&CoTaskMemAlloc) task_mem_alloc = CoTaskMemAlloc;
    decltype(&VirtualAlloc) page_alloc = VirtualAlloc;
    decltype(&VirtualFree) page_free = VirtualFree;
};
// Not synchronised: change it only while no filter is in use.
ConverterFilterPlatform& converter_filter_platform();

// The EC_ERRORABORT code of a stream none of whose frames fit their buffers:
// "the buffer is not big enough".
inline constexpr HRESULT kFramesDoNotFit = VFW_E_BUFFER_OVERFLOW;

// IConversionSettings2 begins with IConversionSettings: the filter hands out
// the same interface for both identifiers.
class ConverterFilter : public dshow::CTransformFilter,
                        public IConversionSettings2,
                        public ISpecifyPropertyPages {
  public:
    // The class factory's creation function: E_OUTOFMEMORY through hr and
    // null when the object cannot be allocated; hr untouched otherwise.
    static dshow::CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

    ~ConverterFilter() override;

    DSHOW_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // ISpecifyPropertyPages: one page, CLSID_ConverterPropertyPage, in an
    // array from the COM task allocator that the caller frees.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    // IConversionSettings
    HRESULT STDMETHODCALLTYPE GetMethod(uint32_t* value) override;
    HRESULT STDMETHODCALLTYPE SetMethod(uint32_t value) override;
    HRESULT STDMETHODCALLTYPE SetFieldThreshold(uint32_t value) override;
    HRESULT STDMETHODCALLTYPE GetFieldThreshold(uint32_t* value) override;
    HRESULT STDMETHODCALLTYPE SetFrameThreshold(uint32_t value) override;
    HRESULT STDMETHODCALLTYPE GetFrameThreshold(uint32_t* value) override;
    HRESULT STDMETHODCALLTYPE SetDisplayMode(uint32_t value) override;
    HRESULT STDMETHODCALLTYPE GetDisplayMode(uint32_t* value) override;
    // IConversionSettings2
    HRESULT STDMETHODCALLTYPE GetAutoMethod(uint32_t* value) override;
    HRESULT STDMETHODCALLTYPE SetAutoMethod(uint32_t value) override;
    HRESULT STDMETHODCALLTYPE GetMethodInUse(uint32_t* value) override;

    // CTransformFilter
    HRESULT CheckInputType(const AM_MEDIA_TYPE* type) override;
    HRESULT CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) override;
    HRESULT GetMediaType(int position, dshow::CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

    // For tests and diagnostics: the geometry in force, the settings in
    // force, the HistoryBuffer (null when none) with its size, and the frames
    // that did not fit.
    FrameGeometry geometry();
    ConverterSettings settings() const;
    const uint8_t* history() const { return history_; }
    std::size_t history_size() const { return history_size_; }
    uint64_t skipped_frames() const { return drops_.total(); }

  private:
    explicit ConverterFilter(IUnknown* outer);

    // Records the geometry of the two pins' current types when they convert
    // one into the other; false (geometry unchanged) when they do not.
    bool RecordGeometry(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out);
    // Replaces the HistoryBuffer by a zero-filled one of size bytes; false
    // (the old buffer kept) when that cannot be allocated.
    bool AllocateHistory(std::size_t size);
    void ReleaseHistory();
    // Makes the HistoryBuffer fit the geometry in force after a type change:
    // a larger one when it has grown, its area cleared when the frame size
    // changed (the previous frame's luma means nothing at another size).
    // False when a larger one was needed and could not be had.
    bool FitHistoryToGeometry(const FrameGeometry& previous);
    void ClearHistoryArea();
    // The method for this input sample under the settings `now`.
    uint32_t MethodFor(IMediaSample* in, const ConverterSettings& now,
                       const PairFormat& pair) const;
    HRESULT SetField(SettingsField field, uint32_t value);
    HRESULT GetField(SettingsField field, uint32_t* value) const;
    // The run of dropped frames is too long: the debug message and the
    // graph's EC_ERRORABORT. last: why the last one did not fit.
    void ReportDropRun(const char* why);
    // Converts one frame of the pair in force; null when it converted, else
    // why the frame does not fit its buffers.
    const char* ConvertFrame(IMediaSample* in, const uint8_t* src, std::size_t src_size,
                             uint8_t* dst, std::size_t dst_size, uint64_t* data_length);

    // Written by RecordGeometry, read once per frame by Transform.
    GeometryCell geometry_;
    uint8_t* history_ = nullptr;
    std::size_t history_size_ = 0;
    // Indexed by SettingsField.
    std::atomic<uint32_t> settings_[kSettingsFieldCount];
    FrameDrops drops_;
    // The method of the last frame auto converted since streaming started;
    // kNoMethodYet before the first.
    static constexpr uint32_t kNoMethodYet = 0xFFFFFFFFu;
    std::atomic<uint32_t> auto_in_use_{kNoMethodYet};
    // Used on the streaming thread, and by StartStreaming, StopStreaming and
    // the buffer negotiation, which never overlap a Transform.
    Converter converter_;
};

}  // namespace quarv
