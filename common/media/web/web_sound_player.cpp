// Web Audio for the game's sounds; see web_sound_player.hpp. A page without Web Audio,
// or one where it throws, stays silent: the game never notices.
#include "media/web/web_sound_player.hpp"

#include <emscripten.h>

namespace media {
namespace {

// The rate the sounds are made at; an AudioBuffer of any rate plays at the context's.
constexpr int WEB_SOUND_RATE = 48000;

// clang-format off
EM_JS(void, kel_sound_start, (), {
    // Making an audio context opens the system's sound output, which in some browsers
    // holds the page for a fifth of a second: it is made on the first tap, click or key,
    // which a browser asks for before any sound anyway, and not while the page starts.
    var audio = { context: null, made: false, samples: [], buffers: [], playing: [] };
    Module.kelmiroAudio = audio;
    var Ctor = window.AudioContext || window.webkitAudioContext;
    if (!Ctor) return;
    var types = ['pointerdown', 'touchend', 'keydown', 'mousedown'];
    audio.make = function() {
        if (!audio.made) {
            audio.made = true;
            try { audio.context = new Ctor(); } catch (e) { audio.context = null; }
            audio.samples.forEach(function(samples, i) { audio.buffers[i] = audio.buffer(samples); });
        }
        return audio.context;
    };
    audio.buffer = function(samples) {
        if (!audio.context || samples.length === 0) return null;
        try {
            var buffer = audio.context.createBuffer(1, samples.length, samples.rate);
            buffer.getChannelData(0).set(samples);
            return buffer;
        } catch (e) { return null; }
    };
    var resume = function() {
        var context = audio.make();
        if (!context || context.state === 'running') {
            types.forEach(function(type) { window.removeEventListener(type, resume, true); });
            return;
        }
        try { context.resume(); } catch (e) {}
    };
    // Captured on the window, so the gesture counts before the game or the page acts on it.
    types.forEach(function(type) { window.addEventListener(type, resume, true); });
});

EM_JS(int, kel_sound_add, (const float* samples, int count, int rate), {
    var audio = Module.kelmiroAudio;
    var copy = HEAPF32.slice(samples >> 2, (samples >> 2) + count);
    copy.rate = rate;
    audio.samples.push(copy);
    audio.buffers.push(audio.buffer ? audio.buffer(copy) : null);
    return audio.buffers.length - 1;
});

EM_JS(void, kel_sound_stop_all, (), {
    var audio = Module.kelmiroAudio;
    if (!audio.context) return;
    var now = audio.context.currentTime;
    audio.playing.forEach(function(p) {
        try {
            // A short fade rather than a cut, which would click.
            p.gain.gain.setTargetAtTime(0, now, 0.002);
            p.source.stop(now + 0.02);
        } catch (e) {}
    });
    audio.playing = [];
});

EM_JS(void, kel_sound_play, (int sound, float gain), {
    var audio = Module.kelmiroAudio;
    if (audio.make) audio.make();
    var buffer = audio.buffers[sound];
    if (!audio.context || !buffer) return;
    try {
        if (audio.context.state !== 'running') audio.context.resume();
        var source = audio.context.createBufferSource();
        source.buffer = buffer;
        var level = audio.context.createGain();
        level.gain.value = gain;
        source.connect(level);
        level.connect(audio.context.destination);
        var entry = { source: source, gain: level };
        source.onended = function() {
            var i = audio.playing.indexOf(entry);
            if (i >= 0) audio.playing.splice(i, 1);
        };
        audio.playing.push(entry);
        source.start();
    } catch (e) {}
});
// clang-format on

}  // namespace

WebSoundPlayer::WebSoundPlayer() { kel_sound_start(); }

int WebSoundPlayer::sample_rate() const { return WEB_SOUND_RATE; }

int WebSoundPlayer::add_sound(std::vector<float> samples) {
    return kel_sound_add(samples.data(), static_cast<int>(samples.size()), WEB_SOUND_RATE);
}

void WebSoundPlayer::play(int sound, float gain) {
    if (sound < 0) return;
    // What still sounds makes way, as on the desktop.
    kel_sound_stop_all();
    kel_sound_play(sound, gain);
}

void WebSoundPlayer::stop_all() { kel_sound_stop_all(); }

}  // namespace media
