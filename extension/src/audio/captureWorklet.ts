import { BlockFramer, downmix, StreamResampler, toInt16 } from "./conditioning";
import { PROCESSOR_NAME, TARGET_RATE } from "./format";

// Runs on the audio rendering thread: each 128-frame quantum of the tab is
// downmixed, resampled to 16 kHz and cut into 100 ms blocks of 16-bit
// samples, each posted to the offscreen page (its buffer transferred).

declare const sampleRate: number;
declare function registerProcessor(name: string, processor: new () => AudioWorkletProcessorLike): void;
declare class AudioWorkletProcessor {
  readonly port: MessagePort;
}
interface AudioWorkletProcessorLike {
  process(inputs: Float32Array[][]): boolean;
}



class TabAudioProcessor extends AudioWorkletProcessor implements AudioWorkletProcessorLike {
  private readonly resampler = new StreamResampler(sampleRate, TARGET_RATE);
  private readonly framer = new BlockFramer();

  process(inputs: Float32Array[][]): boolean {
    const channels = inputs[0];
    if (!channels || channels.length === 0) return true;
    for (const block of this.framer.push(toInt16(this.resampler.push(downmix(channels))))) {
      this.port.postMessage(block.buffer, [block.buffer]);
    }
    return true;
  }
}

registerProcessor(PROCESSOR_NAME, TabAudioProcessor);
