import { results, speechMarker, speechStarted, utteranceEnd } from "./messages.js";

// Without a script, the stand-in hears by energy: each stretch of loud
// linear16 audio gets interim markers every second (with interim_results),
// a final once the end-pointing silence has followed it, and UtteranceEnd
// once utterance_end_ms of silence has. Only audio received counts: a pause
// in its arrival is no silence to it, as with the provider.

const SPEECH_RMS = 300;
const MIN_STRETCH_SEC = 0.25;

function rms(samples) {
  let sum = 0;
  for (const s of samples) sum += s * s;
  return samples.length ? Math.sqrt(sum / samples.length) : 0;
}

export function int16Samples(bytes) {
  const samples = new Int16Array(bytes.length >> 1);
  for (let i = 0; i < samples.length; i++) samples[i] = bytes.readInt16LE(2 * i);
  return samples;
}

export function markerResponder(settings, send, requestId) {
  const { sampleRate: rate, channels, interimResults, vadEvents, endpointingMs, utteranceEndMs, model } = settings;
  const common = { channels, requestId, model };
  let position = 0; // frames heard so far
  let stretch = null; // the speech not yet finalized
  let lastWordEnd = null; // end of the last finalized speech still waiting for UtteranceEnd
  let gap = 0; // silent frames since lastWordEnd

  const finalize = (speechFinal, fromFinalize) => {
    const { start, speech } = stretch;
    stretch = null;
    const duration = speech / rate;
    if (duration < MIN_STRETCH_SEC) return;
    send(results({ transcript: speechMarker(duration), isFinal: true, speechFinal, fromFinalize, start: start / rate, duration, ...common }));
    lastWordEnd = (start + speech) / rate;
    gap = 0;
  };

  // Without end-pointing the final waits for the utterance gap, or a second.
  const finalAfterFrames = ((endpointingMs ?? utteranceEndMs ?? 1000) * rate) / 1000;
  const utteranceEndFrames = utteranceEndMs === null ? null : (utteranceEndMs * rate) / 1000;

  return {
    hear(samples) {
      const frames = Math.floor(samples.length / channels);
      if (rms(samples) >= SPEECH_RMS) {
        if (!stretch) {
          stretch = { start: position, speech: 0, silence: 0, reported: 0 };
          if (vadEvents) send(speechStarted(position / rate, channels));
        }
        stretch.speech += frames;
        stretch.silence = 0;
        lastWordEnd = null;
        const whole = Math.floor(stretch.speech / rate);
        if (interimResults && whole > stretch.reported) {
          stretch.reported = whole;
          const duration = stretch.speech / rate;
          send(results({ transcript: speechMarker(duration, true), isFinal: false, speechFinal: false, start: stretch.start / rate, duration, ...common }));
        }
      } else {
        if (stretch) {
          stretch.silence += frames;
          if (stretch.silence >= finalAfterFrames) {
            const silence = stretch.silence;
            finalize(endpointingMs !== null, false);
            gap = silence;
          }
        } else if (lastWordEnd !== null) {
          gap += frames;
        }
        // The utterance gap is read from the results, so it needs interim results.
        if (lastWordEnd !== null && interimResults && utteranceEndFrames !== null && gap >= utteranceEndFrames) {
          send(utteranceEnd(lastWordEnd, channels));
          lastWordEnd = null;
        }
      }
      position += frames;
    },
    // Finalize and CloseStream: what is pending becomes final at once.
    flush(fromFinalize) {
      if (stretch) finalize(false, fromFinalize);
    },
  };
}
