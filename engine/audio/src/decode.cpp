// Decoding of sounds held in memory through libsndfile's virtual I/O.
#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "engine/audio/audio.hpp"

namespace engine::audio {

namespace {

// A read cursor over bytes owned elsewhere. pos stays between 0 and size, which mem_read() relies
// on when it subtracts.
struct MemFile {
    const uint8_t* data = nullptr;
    sf_count_t size = 0;
    sf_count_t pos = 0;
};

sf_count_t mem_length(void* user) { return static_cast<MemFile*>(user)->size; }
sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size;
    // Seeking 20 forward from 90 in 100 bytes stops at 100 instead of leaving the data.
    f->pos = std::clamp<sf_count_t>(base + offset, 0, f->size);
    return f->pos;
}
sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemFile*>(user);
    // A read near the end is cut short: with 10 bytes left, a request for 32 returns 10, and the
    // next one returns 0.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, f->size - f->pos));
    std::memcpy(ptr, f->data + f->pos, size_t(n));
    f->pos += n;
    return n;
}
sf_count_t mem_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t mem_tell(void* user) { return static_cast<MemFile*>(user)->pos; }

SF_VIRTUAL_IO mem_io() { return {mem_length, mem_seek, mem_read, mem_write, mem_tell}; }

}  // namespace

// Looks at the leading bytes alone, so a true result does not promise that the sound decodes. Each
// length test comes before the bytes are read, which makes empty input simply false.
bool is_audio(std::span<const uint8_t> b) {
    if (b.size() >= 4 && (std::memcmp(b.data(), "OggS", 4) == 0 || std::memcmp(b.data(), "RIFF", 4) == 0)) return true;
    if (b.size() >= 3 && std::memcmp(b.data(), "ID3", 3) == 0) return true;
    // An MPEG frame starts with eleven set bits: 0xFF, then the top three bits of the next byte,
    // 0xE0 being 1110 0000.
    return b.size() >= 2 && b[0] == 0xFF && b[1] >= 0xE0;
}

// libsndfile keeps the pointer to file for its callbacks, so this lives on the heap at a fixed
// address, and bytes keeps the data behind it alive.
struct Decoder::Impl {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    MemFile file;
    SF_VIRTUAL_IO io = mem_io();
    SF_INFO info{};
    SNDFILE* sf = nullptr;
};

platform::Result<std::unique_ptr<Decoder>, std::string> Decoder::open(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    if (!bytes || !is_audio(*bytes)) return platform::err(std::string("not an Ogg, MP3 or WAV sound"));
    std::unique_ptr<Decoder> d(new Decoder());
    d->impl_ = std::make_unique<Impl>();
    Impl& i = *d->impl_;
    i.bytes = std::move(bytes);
    i.file = {i.bytes->data(), sf_count_t(i.bytes->size()), 0};
    i.sf = sf_open_virtual(&i.io, SFM_READ, &i.info, &i.file);
    if (!i.sf) return platform::err(std::string("cannot decode sound: ") + sf_strerror(nullptr));
    if (i.info.channels <= 0 || i.info.samplerate <= 0) return platform::err(std::string("sound without channels"));
    return d;
}

Decoder::~Decoder() {
    // Has to happen before impl_ is freed, since the open handle still points into it. sf is null
    // if opening failed.
    if (impl_ && impl_->sf) sf_close(impl_->sf);
}
int Decoder::channels() const { return impl_->info.channels; }
int Decoder::sample_rate() const { return impl_->info.samplerate; }

// Counts in frames, so 8192 stereo frames need 16384 values. At the end of the sound the result is
// empty, which callers use as their stop sign.
std::vector<int16_t> Decoder::read(size_t frames) {
    std::vector<int16_t> out(frames * size_t(channels()));
    const sf_count_t got = sf_readf_short(impl_->sf, out.data(), sf_count_t(frames));
    out.resize(size_t(std::max<sf_count_t>(got, 0)) * size_t(channels()));
    return out;
}

void Decoder::rewind() { sf_seek(impl_->sf, 0, SEEK_SET); }

platform::Result<Pcm, std::string> decode(std::span<const uint8_t> bytes, bool mono) {
    // Decoder::open() wants shared ownership, which a span can't give, so the bytes are copied.
    auto shared = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    auto decoder = Decoder::open(shared);
    if (!decoder) return platform::err(decoder.error());
    Decoder& d = **decoder;
    Pcm pcm;
    pcm.channels = d.channels();
    pcm.sample_rate = d.sample_rate();
    for (;;) {
        std::vector<int16_t> chunk = d.read(16384);
        if (chunk.empty()) break;
        pcm.samples.insert(pcm.samples.end(), chunk.begin(), chunk.end());
    }
    if (mono && pcm.channels > 1) {
        const size_t frames = pcm.frames(), ch = size_t(pcm.channels);
        std::vector<int16_t> mixed(frames);
        for (size_t f = 0; f < frames; ++f) {
            // Summing in int keeps loud channels from overflowing: 32767 + 32767 = 65534, halved
            // to 32767 again.
            int sum = 0;
            for (size_t c = 0; c < ch; ++c) sum += pcm.samples[f * ch + c];
            mixed[f] = int16_t(sum / int(ch));
        }
        pcm.samples = std::move(mixed);
        pcm.channels = 1;
    }
    return pcm;
}

}  // namespace engine::audio
