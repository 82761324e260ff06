// IPin: connection in both directions, the media type of the connection, the
// pin's proposed types and the stream control calls. A pin has no lifetime of
// its own: AddRef and Release go to its filter's owner.
//
// Connection runs on the application thread under the filter lock, with the
// filter stopped. QueryAccept takes no lock (a downstream filter may ask from
// its streaming thread while this filter's thread holds the receive lock).
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>

#include "dshow/base_filter.h"
#include "dshow/com_ptr.h"
#include "dshow/media_type.h"

namespace dshow {

class CBasePin : public IPin {
  public:
    CBasePin(CBaseFilter* filter, CCritSec* lock, const wchar_t* name, PIN_DIRECTION direction);
    virtual ~CBasePin();
    CBasePin(const CBasePin&) = delete;
    CBasePin& operator=(const CBasePin&) = delete;

    // IUnknown: interfaces of the pin itself; the filter's lifetime.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receive_pin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector,
                                                const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                         double rate) override;

    // --- for the filter and its subclasses ---
    // S_OK accepts the type for a connection of this pin.
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) = 0;
    // The pin's proposals: S_OK and *type filled (it arrives empty) for
    // position 0, 1, ...; anything else ends the list.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // Makes type the connection's type; E_OUTOFMEMORY if it cannot be copied.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type);
    // State changes of the filter: stopped -> paused, any -> stopped.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }

    // Any thread may ask; the answer holds until the connection changes,
    // which only the application thread does, with the filter stopped.
    bool IsConnected() const;
    // The connected pin, with a reference of the caller's; empty when none.
    ComPtr<IPin> Peer() const;
    // The connection's type, by reference: for the threads that change it
    // (connection, and the streaming thread when a sample carries a type);
    // any other thread takes a copy with ConnectionMediaType.
    const CMediaType& CurrentMediaType() const { return type_; }
    PIN_DIRECTION direction() const { return direction_; }
    const wchar_t* name() const { return name_; }
    bool IsFlushing() const { return flushing_; }
    REFERENCE_TIME segment_start() const { return segment_start_; }
    REFERENCE_TIME segment_stop() const { return segment_stop_; }
    double segment_rate() const { return segment_rate_; }

  protected:
    // Called with the filter lock held during connection. CheckConnect: may the
    // pin connect to peer at all (the base tests the direction). CompleteConnect:
    // the peer has agreed, the type is set; a failure undoes the connection.
    // BreakConnect: the connection ends (or a half-made one is undone).
    virtual HRESULT CheckConnect(IPin* peer);
    virtual HRESULT CompleteConnect(IPin* peer);
    virtual HRESULT BreakConnect() { return S_OK; }
    // Internal: tries one type against peer.
    HRESULT AttemptConnection(IPin* peer, const AM_MEDIA_TYPE* type);
    HRESULT TryTypes(IPin* peer, IEnumMediaTypes* types, const AM_MEDIA_TYPE* partial);
    void SetPeer(IPin* peer);
    void DropConnection();

    CBaseFilter* filter_;
    CCritSec* lock_;
    WCHAR name_[MAX_PIN_NAME] = {};
    PIN_DIRECTION direction_;
    // type_ changes on the application thread (connection) and on the
    // streaming thread (a type carried by a sample); peer_ changes with the
    // connection. Both are written, read, and copied or referenced for other
    // threads (IsConnected, Peer, ConnectionMediaType, ConnectedTo) under
    // type_lock_, which is never held while calling out: unlike the filter
    // lock it can be taken from any thread at any time.
    mutable CCritSec type_lock_;
    ComPtr<IPin> peer_;
    CMediaType type_;
    std::atomic<bool> flushing_{false};
    REFERENCE_TIME segment_start_ = 0;
    REFERENCE_TIME segment_stop_ = 0x7fffffffffffffffLL;
    double segment_rate_ = 1.0;
};

}  // namespace dshow
