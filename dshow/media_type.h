// AM_MEDIA_TYPE helpers. The format block of every AM_MEDIA_TYPE we own comes
// from the COM task allocator, as the platform expects for types it frees.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <memory>

namespace dshow {

// Deep copy: format block duplicated, pUnk referenced. E_OUTOFMEMORY leaves
// *dst empty (no format block, no pUnk).
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
// Frees the format block and pUnk of *type and zeroes them; the struct stays.
void FreeMediaType(AM_MEDIA_TYPE& type);
// A copy in task memory, as IEnumMediaTypes::Next hands out; null on failure.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src);
// Frees what CreateMediaType or IMediaSample::GetMediaType handed out.
void DeleteMediaType(AM_MEDIA_TYPE* type);

struct MediaTypeDeleter {
    void operator()(AM_MEDIA_TYPE* type) const { DeleteMediaType(type); }
};
// A type in task memory with its format block, as CreateMediaType,
// IMediaSample::GetMediaType and IEnumMediaTypes::Next hand it out.
using MediaTypePtr = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter>;

// The type attached to sample (IMediaSample::GetMediaType S_OK), else empty.
MediaTypePtr AttachedMediaType(IMediaSample* sample);

// An AM_MEDIA_TYPE that owns its format block. Empty (all GUIDs null, no
// format) after construction.
class CMediaType : public AM_MEDIA_TYPE {
  public:
    CMediaType();
    ~CMediaType();
    CMediaType(const CMediaType&) = delete;
    CMediaType& operator=(const CMediaType&) = delete;

    // Replaces the content by a deep copy of src; on failure it is empty.
    HRESULT Set(const AM_MEDIA_TYPE& src);
    // Back to empty.
    void Clear();
    // Replaces the format block by a zero-filled one of size bytes; null on
    // failure (the type then has no format block).
    BYTE* AllocFormatBuffer(ULONG size);

    bool IsValid() const { return majortype != GUID_NULL; }
    // Major type, subtype and format type all given.
    bool IsFullySpecified() const;
    // Every GUID that partial names (not GUID_NULL) equals ours.
    bool MatchesPartial(const AM_MEDIA_TYPE* partial) const;
};

bool IsFullySpecified(const AM_MEDIA_TYPE& type);

}  // namespace dshow
