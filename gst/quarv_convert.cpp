/*
 * Wraps the engine's chroma converter as a GStreamer video filter element. Negotiation runs
 * through transform_caps and accept_caps to set_info, which records the two layouts and clears the
 * history; that has to succeed before frames come. Each buffer then enters transform, which checks
 * that it maps, and goes through the parent class to transform_frame, which picks the method and
 * converts. The properties are shared with application threads under the object lock. The
 * remaining state belongs to the streaming thread, apart from the atomic flush mark.
 */
#include "gst/quarv_convert.h"

#include <gst/video/video.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <string>

#include "engine/converter.h"
#include "engine/method_table.h"
#include "gst/caps_rules.h"
#include "settings/settings.h"

GST_DEBUG_CATEGORY_STATIC(quarv_convert_debug);
#define GST_CAT_DEFAULT quarv_convert_debug

namespace {

// The method property's value for auto; every other value is a method index.
constexpr int kMethodAuto = -1;

// What the interlace property says of every frame, over what the caps and
// buffer flags say ("auto": take theirs), as quarv-convert's --interlace.
// Field order changes nothing in the conversion (each field is upsampled on
// its own, and the field-adaptive methods compare a field with both of its
// neighbours); tff and bff are both "interlaced" to auto.
enum Interlace : int { interlace_auto, interlace_tff, interlace_bff, interlace_progressive };

// The properties, read and written under the object lock; each frame is
// converted with one copy of them.
struct Properties {
    // The defaults come from the same rules as the property specs. GObject does not write a spec's
    // default into the object unless the property is a construct one, so the two have to agree for
    // an untouched property to read as advertised.
    int method = kMethodAuto;
    uint32_t field_threshold = quarv::rule_of(quarv::SettingsField::field_threshold).default_value;
    uint32_t frame_threshold = quarv::rule_of(quarv::SettingsField::frame_threshold).default_value;
    uint32_t display_mode = quarv::rule_of(quarv::SettingsField::display_mode).default_value;
    int interlace = interlace_auto;
};

// What the streaming thread keeps: the converter (and its history) and the
// layouts of the negotiated caps. A flush arrives from another thread and
// only leaves a mark for the next frame.
struct Stream {
    quarv::Converter converter;
    quarv::SourceLayout source = quarv::SourceLayout::i420;
    quarv::DestLayout dest = quarv::DestLayout::yuy2;
    std::atomic<bool> flushed{false};
    // The method of the previous frame, kept so that the debug log names a method just when it
    // changes. UINT32_MAX is no method index, so the first frame is logged.
    uint32_t last_method = UINT32_MAX;
    // Where the previous frame ended in time (its pts plus duration), or
    // GST_CLOCK_TIME_NONE when it did not say.
    GstClockTime expected_pts = GST_CLOCK_TIME_NONE;
    // Half of this is the tolerance skipped_frames allows. It is set and cleared together with
    // expected_pts.
    GstClockTime last_duration = GST_CLOCK_TIME_NONE;
    // The input caps last refused: upstream may offer them again and again
    // while it renegotiates, and one message says it.
    std::string refused_caps;
};

enum Property : guint {
    // GObject reserves property id 0, so the real ids start at 1.
    prop_0,
    prop_method,
    prop_field_threshold,
    prop_frame_threshold,
    prop_display_mode,
    prop_interlace,
};

}  // namespace

struct _GstQuarvConvert {
    // Has to be the first member: GObject casts one instance pointer between this type and its
    // parents.
    GstVideoFilter parent;
    Properties properties;
    // Owned: created in gst_quarv_convert_init and deleted in finalize.
    Stream* stream;
};

// Generates the get_type function and the gst_quarv_convert_parent_class pointer that the
// overrides below chain up through. It refers to the class_init and init functions by name, so
// those stay outside the unnamed namespace.
G_DEFINE_TYPE(GstQuarvConvert, gst_quarv_convert, GST_TYPE_VIDEO_FILTER)

namespace {

// The method enum: auto, then every method of the list, its name as the
// nick (as quarv-convert --list-methods prints it) and its index as the value.
GType method_enum_type() {
    static gsize type = 0;
    // One thread gets in and registers the type while others wait. A value of 0 means not
    // registered yet, and g_once_init_leave publishes the finished type.
    if (g_once_init_enter(&type)) {
        // GLib keeps a pointer to this table instead of copying it, so the table is static and the
        // strings printed into it are not freed. The two extra entries are auto at the front and
        // the terminator at the end.
        static GEnumValue values[quarv::kMethodCount + 2];
        values[0] = {
            kMethodAuto,
            g_strdup_printf(
                "from the stream's interlacing (progressive: %s, "
                "interlaced: %s)",
                quarv::method_description(quarv::auto_method(quarv::FrameKind::progressive)).name,
                quarv::method_description(quarv::auto_method(quarv::FrameKind::interlaced)).name),
            "auto"};
        for (int m = 0; m < quarv::kMethodCount; ++m) {
            const quarv::MethodDescription& d = quarv::method_description(m);
            // Shifted by one because auto has entry 0: method 0 sits in entry 1 but keeps the
            // value 0, which is what the property stores.
            values[m + 1] = {m, g_strdup_printf("%s %s", d.column, d.label), d.name};
        }
        values[quarv::kMethodCount + 1] = {0, nullptr, nullptr};
        g_once_init_leave(&type, g_enum_register_static("GstQuarvMethod", values));
    }
    return GType(type);
}

GType display_mode_enum_type() {
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        // Indexed by display mode, in step with kDisplayModeNames. A new mode needs its text here
        // too: an entry left out would be null, and GLib takes a null name as the end of the
        // table.
        static const char* const descriptions[quarv::kDisplayModeCount] = {
            "mark nothing",
            "mark the pairs interpolated within the field",
            "mark where the frame differs from the previous one",
            "mark where the two fields differ",
        };
        static GEnumValue values[quarv::kDisplayModeCount + 1];
        for (int d = 0; d < quarv::kDisplayModeCount; ++d)
            values[d] = {d, descriptions[d], quarv::kDisplayModeNames[d]};
        values[quarv::kDisplayModeCount] = {0, nullptr, nullptr};
        g_once_init_leave(&type, g_enum_register_static("GstQuarvDisplayMode", values));
    }
    return GType(type);
}

GType interlace_enum_type() {
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        static const GEnumValue values[] = {
            {interlace_auto, "as the caps and buffer flags say", "auto"},
            {interlace_tff, "interlaced, top field first", "tff"},
            {interlace_bff, "interlaced, bottom field first", "bff"},
            {interlace_progressive, "progressive", "progressive"},
            {0, nullptr, nullptr},
        };
        g_once_init_leave(&type, g_enum_register_static("GstQuarvInterlace", values));
    }
    return GType(type);
}

// The kind of frame auto picks a method for.
quarv::FrameKind frame_kind(const GstVideoInfo& info, const GstBuffer* buffer, int interlace) {
    // A forced value is decided first and hides both the caps and the buffer flag. For example,
    // tff on progressive caps gives interlaced.
    switch (interlace) {
        case interlace_tff:
        case interlace_bff:
            return quarv::FrameKind::interlaced;
        case interlace_progressive:
            return quarv::FrameKind::progressive;
        default:
            break;
    }
    switch (GST_VIDEO_INFO_INTERLACE_MODE(&info)) {
        case GST_VIDEO_INTERLACE_MODE_PROGRESSIVE:
            return quarv::FrameKind::progressive;
        case GST_VIDEO_INTERLACE_MODE_INTERLEAVED:
            return quarv::FrameKind::interlaced;
        case GST_VIDEO_INTERLACE_MODE_MIXED:
            // Mixed caps leave the choice to each buffer, so with auto the method can change from
            // one frame to the next without new caps.
            return GST_BUFFER_FLAG_IS_SET(buffer, GST_VIDEO_BUFFER_FLAG_INTERLACED)
                       ? quarv::FrameKind::interlaced
                       : quarv::FrameKind::progressive;
        default:
            // The field-based modes would end here, but refusal_reason turns them down at
            // negotiation.
            return quarv::FrameKind::unknown;
    }
}

quarv::SourceView source_view(quarv::SourceLayout layout, GstVideoFrame* frame) {
    // The view borrows the mapped frame's memory and copies no samples, so it is valid just as
    // long as the mapping.
    quarv::SourceView v;
    v.layout = layout;
    v.width = GST_VIDEO_FRAME_WIDTH(frame);
    v.height = GST_VIDEO_FRAME_HEIGHT(frame);
    v.y = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0));
    v.y_stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0);
    if (quarv::is_interleaved(layout)) {
        // Both chroma components share plane 1, and the layout tells their order. The plane's
        // start is taken rather than the U component's address, which in NV21 is one byte further
        // on. The V fields keep their defaults.
        v.u = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 1));
        v.u_stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, 1);
    } else {
        // Looked up by component, not by plane number: YV12 stores V in plane 1 and U in plane 2,
        // and this still yields U as U.
        v.u = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, GST_VIDEO_COMP_U));
        v.u_stride = GST_VIDEO_FRAME_COMP_STRIDE(frame, GST_VIDEO_COMP_U);
        v.v = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, GST_VIDEO_COMP_V));
        v.v_stride = GST_VIDEO_FRAME_COMP_STRIDE(frame, GST_VIDEO_COMP_V);
    }
    return v;
}

quarv::DestView dest_view(quarv::DestLayout layout, GstVideoFrame* frame) {
    quarv::DestView v;
    v.layout = layout;
    v.y = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0));
    v.y_stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0);
    // The packed layouts carry luma and chroma together in plane 0, so for them the chroma
    // pointers keep their defaults.
    if (layout == quarv::DestLayout::planar422) {
        v.u = static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, GST_VIDEO_COMP_U));
        v.u_stride = GST_VIDEO_FRAME_COMP_STRIDE(frame, GST_VIDEO_COMP_U);
        v.v = static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, GST_VIDEO_COMP_V));
        v.v_stride = GST_VIDEO_FRAME_COMP_STRIDE(frame, GST_VIDEO_COMP_V);
    }
    return v;
}

void set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstQuarvConvert* self = GST_QUARV_CONVERT(object);
    // Pairs with the copy in transform_frame, which can run on the streaming thread at the same
    // moment.
    GST_OBJECT_LOCK(self);
    Properties& p = self->properties;
    switch (id) {
        case prop_method:
            // No range check is needed here: GObject validates a value against the property's spec
            // before it calls this function.
            p.method = g_value_get_enum(value);
            break;
        case prop_field_threshold:
            p.field_threshold = g_value_get_uint(value);
            break;
        case prop_frame_threshold:
            p.frame_threshold = g_value_get_uint(value);
            break;
        case prop_display_mode:
            p.display_mode = uint32_t(g_value_get_enum(value));
            break;
        case prop_interlace:
            p.interlace = g_value_get_enum(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(self);
}

void get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstQuarvConvert* self = GST_QUARV_CONVERT(object);
    GST_OBJECT_LOCK(self);
    const Properties& p = self->properties;
    switch (id) {
        case prop_method:
            g_value_set_enum(value, p.method);
            break;
        case prop_field_threshold:
            g_value_set_uint(value, p.field_threshold);
            break;
        case prop_frame_threshold:
            g_value_set_uint(value, p.frame_threshold);
            break;
        case prop_display_mode:
            g_value_set_enum(value, int(p.display_mode));
            break;
        case prop_interlace:
            g_value_set_enum(value, p.interlace);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(self);
}

void finalize(GObject* object) {
    GstQuarvConvert* self = GST_QUARV_CONVERT(object);
    // GObject frees the instance memory without running C++ destructors, so the converter and the
    // string inside Stream are released by this delete. The parent's finalize comes last, as it
    // completes the teardown of the same object.
    delete self->stream;
    self->stream = nullptr;
    G_OBJECT_CLASS(gst_quarv_convert_parent_class)->finalize(object);
}

GstCaps* transform_caps(GstBaseTransform*, GstPadDirection direction, GstCaps* caps,
                        GstCaps* filter) {
    GstCaps* result = quarv::gst::transform_caps(direction, caps);
    if (filter) {
        // With the filter as first operand and the FIRST mode, the result follows the filter's
        // order of preference. The intersection is a new reference, so the unfiltered caps are
        // released and the caller owns what is returned.
        GstCaps* both = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = both;
    }
    return result;
}

// Fixed raw-video input that the element cannot convert is let through to
// set_info, which refuses it with a message that names the reason; the
// plain caps check would refuse it without one.
gboolean accept_caps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps) {
    if (direction == GST_PAD_SINK && gst_caps_is_fixed(caps)) {
        GstVideoInfo info;
        GstCapsFeatures* features = gst_caps_get_features(caps, 0);
        // Absent features count as system memory. Caps with another memory type skip the shortcut
        // and get the parent's ordinary check.
        const bool system_memory =
            !features ||
            gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY);
        if (system_memory && gst_video_info_from_caps(&info, caps) &&
            !quarv::gst::refusal_reason(info).empty())
            return TRUE;
    }
    return GST_BASE_TRANSFORM_CLASS(gst_quarv_convert_parent_class)
        ->accept_caps(trans, direction, caps);
}

gboolean set_info(GstVideoFilter* filter, GstCaps* incaps, GstVideoInfo* in, GstCaps* outcaps,
                  GstVideoInfo* out) {
    GstQuarvConvert* self = GST_QUARV_CONVERT(filter);
    const std::string reason = quarv::gst::refusal_reason(*in);
    Stream& stream = *self->stream;
    if (!reason.empty()) {
        gchar* caps_text = gst_caps_to_string(incaps);
        // Compared with the last refused caps alone. The same caps offered twice in a row fail the
        // second time without a message, but caps A, then B, then A again give three messages.
        const bool told = stream.refused_caps == caps_text;
        stream.refused_caps = caps_text;
        g_free(caps_text);
        if (told) return FALSE;
        GST_ELEMENT_ERROR(
            self, CORE, NEGOTIATION,
            ("quarvconvert cannot take %s: it takes 8-bit 4:2:0 video in " QUARV_GST_SINK_FORMATS
             " of even width and height, in whole frames",
             reason.c_str()),
            ("input caps %" GST_PTR_FORMAT, incaps));
        return FALSE;
    }
    const auto dest = quarv::gst::dest_layout(GST_VIDEO_INFO_FORMAT(out));
    // The element changes the chroma format and does not scale, so the output must have the
    // input's exact size as well as a known layout.
    if (!dest || GST_VIDEO_INFO_WIDTH(out) != GST_VIDEO_INFO_WIDTH(in) ||
        GST_VIDEO_INFO_HEIGHT(out) != GST_VIDEO_INFO_HEIGHT(in)) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                          ("quarvconvert cannot give %" GST_PTR_FORMAT
                           ": it gives " QUARV_GST_SRC_FORMATS " of the input's size",
                           outcaps),
                          (nullptr));
        return FALSE;
    }
    // Accepted caps end the silence: if the caps refused earlier come back after this, they are
    // reported again.
    stream.refused_caps.clear();
    // Dereferenced without a test because an empty refusal reason already implies that
    // source_layout knows the format.
    stream.source = *quarv::gst::source_layout(GST_VIDEO_INFO_FORMAT(in));
    stream.dest = *dest;
    // Frames kept from the previous caps may have another size or layout, so they must not serve
    // as the history of the new ones.
    stream.converter.reset();
    GST_DEBUG_OBJECT(self, "%s to %s, history cleared", quarv::layout_name(stream.source),
                     quarv::layout_name(stream.dest));
    return TRUE;
}

// Whether frames are missing before this one: it starts more than half a
// frame after the previous one ended, as when QoS (GstBaseTransform drops
// late frames before they reach the element) or the source dropped some.
// Frames without timestamps follow each other.
bool skipped_frames(Stream& stream, const GstBuffer* buffer) {
    const GstClockTime pts = GST_BUFFER_PTS(buffer), duration = GST_BUFFER_DURATION(buffer);
    // With 40 ms frames, one at 0 sets expected_pts to 40 ms and the limit to 60 ms. A next frame
    // at 40 ms follows on, one at exactly 60 ms still does, and one at 80 ms is a gap. A timestamp
    // that goes backwards is not a gap here.
    const bool gap = GST_CLOCK_TIME_IS_VALID(pts) && GST_CLOCK_TIME_IS_VALID(stream.expected_pts) &&
                     GST_CLOCK_TIME_IS_VALID(stream.last_duration) &&
                     pts > stream.expected_pts + stream.last_duration / 2;
    const bool timed = GST_CLOCK_TIME_IS_VALID(pts) && GST_CLOCK_TIME_IS_VALID(duration);
    // Written after the comparison, which needs the previous frame's values. A frame lacking a
    // timestamp or a duration clears both fields, so the frame after it cannot count as a gap
    // either.
    stream.expected_pts = timed ? pts + duration : GST_CLOCK_TIME_NONE;
    stream.last_duration = timed ? duration : GST_CLOCK_TIME_NONE;
    return gap;
}

GstFlowReturn transform_frame(GstVideoFilter* filter, GstVideoFrame* in, GstVideoFrame* out) {
    GstQuarvConvert* self = GST_QUARV_CONVERT(filter);
    GST_OBJECT_LOCK(self);
    // The lock is held for the copy alone. A property set during the conversion does not wait for
    // it and takes effect with the next frame.
    const Properties p = self->properties;
    GST_OBJECT_UNLOCK(self);

    Stream& stream = *self->stream;
    const bool skipped = skipped_frames(stream, in->buffer);  // always: it notes this frame's end
    // The exchange reads and clears the mark in one step, so a flush arriving in between is not
    // lost. It stands first in the condition because a later operand could be skipped by the short
    // circuit, leaving the mark to break the history at some later frame.
    if (stream.flushed.exchange(false) ||
        GST_BUFFER_FLAG_IS_SET(in->buffer, GST_BUFFER_FLAG_DISCONT) || skipped)
        stream.converter.discontinuity();
    // The auto value of -1 has to be singled out before the cast, which would turn it into
    // 4294967295 rather than a method index.
    const uint32_t method = p.method == kMethodAuto
                                ? quarv::auto_method(frame_kind(in->info, in->buffer, p.interlace))
                                : uint32_t(p.method);
    if (method != stream.last_method) {
        GST_DEBUG_OBJECT(self, "method %u %s", method, quarv::method_description(method).name);
        stream.last_method = method;
    }
    const quarv::KernelParams params = {int32_t(p.field_threshold), int32_t(p.frame_threshold),
                                        int32_t(p.display_mode)};
    // The views point into the two mapped frames, which the parent class keeps mapped for the
    // duration of this call.
    const quarv::ConvertResult result = stream.converter.convert(
        source_view(stream.source, in), dest_view(stream.dest, out), method, params);
    if (result != quarv::ConvertResult::ok) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED,
                          ("quarvconvert could not convert a frame: %s", quarv::describe(result)),
                          (nullptr));
        // The error return stops the data flow; the message posted above tells the application
        // why.
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

// GstVideoFilter answers an input buffer that does not hold the frame its
// caps (or its video meta) describe with a warning, and sends the output
// buffer on unwritten; here it is an error, and nothing goes downstream.
GstFlowReturn transform(GstBaseTransform* trans, GstBuffer* in, GstBuffer* out) {
    GstVideoFilter* filter = GST_VIDEO_FILTER(trans);
    GstVideoFrame frame;
    // A trial mapping: it fails when the buffer is too small for the negotiated format, before the
    // parent class gets to handle it.
    if (!gst_video_frame_map(&frame, &filter->in_info, in, GST_MAP_READ)) {
        GST_ELEMENT_ERROR(
            trans, STREAM, FORMAT,
            ("quarvconvert received a buffer of %" G_GSIZE_FORMAT
             " bytes that does not hold a %dx%d %s frame (%" G_GSIZE_FORMAT " bytes)",
             gst_buffer_get_size(in), GST_VIDEO_INFO_WIDTH(&filter->in_info),
             GST_VIDEO_INFO_HEIGHT(&filter->in_info), GST_VIDEO_INFO_NAME(&filter->in_info),
             GST_VIDEO_INFO_SIZE(&filter->in_info)),
            (nullptr));
        return GST_FLOW_ERROR;
    }
    // Unmapped at once, because the parent's transform maps the buffer again for itself.
    gst_video_frame_unmap(&frame);
    return GST_BASE_TRANSFORM_CLASS(gst_quarv_convert_parent_class)->transform(trans, in, out);
}

// Frames on 64-byte boundaries, as the kernels are fastest with them (their
// widest loads and stores then never straddle a cache line): asked of the
// output's allocator and proposed to upstream for the input.
constexpr gsize kFrameAlignment = 63;  // GstAllocationParams.align: a mask

void align_allocation(GstQuery* query) {
    GstAllocator* allocator = nullptr;
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    if (gst_query_get_n_allocation_params(query) > 0) {
        gst_query_parse_nth_allocation_param(query, 0, &allocator, &params);
        // An alignment mask is one less than the alignment, so OR keeps the stricter of the two:
        // 15 becomes 63, while 127 stays 127. Plain assignment would weaken a downstream request
        // for 128 bytes.
        params.align |= kFrameAlignment;
        gst_query_set_nth_allocation_param(query, 0, allocator, &params);
    } else {
        params.align = kFrameAlignment;
        // A null allocator leaves the choice to the default one, with just the alignment asked
        // for.
        gst_query_add_allocation_param(query, nullptr, &params);
    }
    // Parsing the query returned a reference to the allocator, which is given back here. It stays
    // null when the query named none.
    if (allocator) gst_object_unref(allocator);
}

gboolean decide_allocation(GstBaseTransform* trans, GstQuery* query) {
    // Done before chaining up, because the parent reads the allocation parameters from the query
    // when it settles on the allocator and pool for the output.
    align_allocation(query);
    return GST_BASE_TRANSFORM_CLASS(gst_quarv_convert_parent_class)
        ->decide_allocation(trans, query);
}

gboolean propose_allocation(GstBaseTransform* trans, GstQuery* decide, GstQuery* query) {
    // The opposite order from decide_allocation: the parent first fills in its own proposal, and
    // the alignment is then added to whatever parameters it left in the query.
    if (!GST_BASE_TRANSFORM_CLASS(gst_quarv_convert_parent_class)
             ->propose_allocation(trans, decide, query))
        return FALSE;
    align_allocation(query);
    return TRUE;
}

gboolean sink_event(GstBaseTransform* trans, GstEvent* event) {
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP)
        GST_QUARV_CONVERT(trans)->stream->flushed = true;
    return GST_BASE_TRANSFORM_CLASS(gst_quarv_convert_parent_class)->sink_event(trans, event);
}

// A new stream starts from a cleared history.
gboolean start(GstBaseTransform* trans) {
    Stream& stream = *GST_QUARV_CONVERT(trans)->stream;
    // The layouts are not reset here, as set_info writes them when caps are accepted. Clearing
    // refused_caps lets a restarted element report a refusal it had already reported in its
    // previous run.
    stream.converter.reset();
    stream.flushed = false;
    stream.last_method = UINT32_MAX;
    stream.expected_pts = stream.last_duration = GST_CLOCK_TIME_NONE;
    stream.refused_caps.clear();
    return TRUE;
}

GParamSpec* threshold_spec(const char* name, const char* blurb, quarv::SettingsField field) {
    const quarv::SettingsFieldRule& rule = quarv::rule_of(field);
    // The name doubles as the nick. G_PARAM_STATIC_STRINGS makes GObject keep the pointers instead
    // of copying, so callers have to pass strings that outlive the class, such as literals.
    return g_param_spec_uint(
        name, name, blurb, 0, rule.max, rule.default_value,
        GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING));
}

}  // namespace

static void gst_quarv_convert_class_init(GstQuarvConvertClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* transform_class = GST_BASE_TRANSFORM_CLASS(klass);
    GstVideoFilterClass* filter_class = GST_VIDEO_FILTER_CLASS(klass);

    object_class->set_property = set_property;
    object_class->get_property = get_property;
    object_class->finalize = finalize;

    // Changing these while playing is allowed because each frame works from a fresh copy of the
    // properties.
    const GParamFlags flags =
        GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
    g_object_class_install_property(
        object_class, prop_method,
        g_param_spec_enum("method", "Method",
                          "How chroma is upsampled vertically (quarv-convert --list-methods)",
                          method_enum_type(), kMethodAuto, flags));
    g_object_class_install_property(
        object_class, prop_field_threshold,
        threshold_spec("field-threshold",
                       "Field-difference threshold of the field-adaptive methods",
                       quarv::SettingsField::field_threshold));
    g_object_class_install_property(
        object_class, prop_frame_threshold,
        threshold_spec("frame-threshold",
                       "Frame-difference threshold of the field-adaptive methods",
                       quarv::SettingsField::frame_threshold));
    g_object_class_install_property(
        object_class, prop_display_mode,
        g_param_spec_enum(
            "display-mode", "Display mode", "What the field-adaptive methods mark in the picture",
            display_mode_enum_type(),
            int(quarv::rule_of(quarv::SettingsField::display_mode).default_value), flags));
    g_object_class_install_property(
        object_class, prop_interlace,
        g_param_spec_enum("interlace", "Interlace",
                          "The interlacing auto goes by: the stream's (auto) or this one",
                          interlace_enum_type(), interlace_auto, flags));

    // GstBaseTransform looks its templates up by the names sink and src. The format lists are the
    // same literals that the caps transformation uses, so what the pads advertise and what
    // negotiation answers stay in step.
    gst_element_class_add_pad_template(
        element_class,
        gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                             gst_caps_from_string(GST_VIDEO_CAPS_MAKE(QUARV_GST_SINK_FORMATS))));
    gst_element_class_add_pad_template(
        element_class,
        gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                             gst_caps_from_string(GST_VIDEO_CAPS_MAKE(QUARV_GST_SRC_FORMATS))));
    gst_element_class_set_static_metadata(
        element_class, "quarv 4:2:0 to 4:2:2 converter", "Filter/Converter/Video",
        "Upsamples chroma vertically by one of sixteen methods: progressive, interlaced, "
        "luma-guided, field-adaptive",
        "quarv");

    transform_class->transform_caps = transform_caps;
    transform_class->accept_caps = accept_caps;
    transform_class->transform = transform;
    transform_class->decide_allocation = decide_allocation;
    transform_class->propose_allocation = propose_allocation;
    transform_class->sink_event = sink_event;
    transform_class->start = start;
    // The two format lists have no entry in common, so input and output caps cannot be the same
    // and each frame has to be converted.
    transform_class->passthrough_on_same_caps = FALSE;
    filter_class->set_info = set_info;
    filter_class->transform_frame = transform_frame;
}

static void gst_quarv_convert_init(GstQuarvConvert* self) {
    // GObject hands over zeroed memory and runs no constructors, so the defaults written in
    // Properties take effect through this placement new. Without it, method would be 0, the first
    // method, instead of auto.
    new (&self->properties) Properties();
    self->stream = new Stream();
}

gboolean gst_quarv_convert_register(GstPlugin* plugin) {
    // Done before the element is registered, so the category exists by the time an instance logs
    // to it.
    GST_DEBUG_CATEGORY_INIT(quarv_convert_debug, "quarvconvert", 0, "quarv 4:2:0 to 4:2:2");
    // With rank NONE, automatic pipeline building passes the element over; a pipeline has to name
    // it.
    return gst_element_register(plugin, "quarvconvert", GST_RANK_NONE, GST_TYPE_QUARV_CONVERT);
}
