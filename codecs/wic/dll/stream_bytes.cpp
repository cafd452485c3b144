#include "dll/stream_bytes.hpp"

#include <algorithm>

namespace qrbwic {

namespace {

// Reads are made in pieces, so that a stream shorter than the budget never has the
// budget allocated for it.
constexpr std::uint64_t kPieceBytes = std::uint64_t{1} << 20;

HRESULT readAll(IStream* stream, std::uint64_t count, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    while (bytes.size() < count) {
        const std::size_t piece = static_cast<std::size_t>(std::min(kPieceBytes, count - bytes.size()));
        const std::size_t at = bytes.size();
        bytes.resize(at + piece);
        ULONG got = 0;
        const HRESULT hr = stream->Read(bytes.data() + at, static_cast<ULONG>(piece), &got);
        bytes.resize(at + std::min<std::size_t>(got, piece));
        if (FAILED(hr)) {
            return hr;
        }
        if (got == 0) {
            break;  // the end of the stream
        }
    }
    return S_OK;
}

} // namespace

HRESULT readFromStart(IStream* stream, std::uint64_t count, Position restore, std::vector<std::uint8_t>& bytes)
{
    if (stream == nullptr) {
        return E_INVALIDARG;
    }
    ULARGE_INTEGER was{};
    const LARGE_INTEGER zero{};
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &was);
    if (FAILED(hr)) {
        return hr;
    }
    hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) {
        try {
            hr = readAll(stream, count, bytes);
        } catch (...) {
            hr = E_OUTOFMEMORY;
        }
    }
    if (restore == Position::Restore) {
        LARGE_INTEGER back{};
        back.QuadPart = static_cast<LONGLONG>(was.QuadPart);
        const HRESULT seek = stream->Seek(back, STREAM_SEEK_SET, nullptr);
        if (SUCCEEDED(hr)) {
            hr = seek;
        }
    }
    return hr;
}

} // namespace qrbwic
