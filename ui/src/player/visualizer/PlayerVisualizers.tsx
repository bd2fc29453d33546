// Where the radio visualiser shows: over the whole window while the main
// player plays a stream without video there, and compact in the guide's
// preview pane when the previewed channel is the one playing without video.
import { useMainPlayerStatus } from '../mainPlayerStatus';
import { useVideoPlace } from '../videoRect';
import type { Channel } from '../../live';
import { AudioVisualizer } from './AudioVisualizer';
import { useVisualizerMode } from './visualizerMode';

export function MainVisualizer({ channel, playing, audioOnly }: { channel: Channel | null; playing: boolean; audioOnly: boolean }) {
  const { mode, setMode } = useVisualizerMode();
  // A reported place means a view draws the video in a rectangle of its own (the guide's preview).
  const place = useVideoPlace();
  if (channel === null || !playing || !audioOnly || place !== null || mode === 'off') return null;
  return <AudioVisualizer mode={mode} channel={channel} playing={playing} onModeChange={setMode} className="zelmo-visualizer-fill" />;
}

export function PreviewVisualizer({ streamId }: { streamId: string | null }) {
  const { mode, setMode } = useVisualizerMode();
  const channel = useMainPlayerStatus((s) => s.channel);
  const audioOnly = useMainPlayerStatus((s) => s.audioOnly);
  const playing = useMainPlayerStatus((s) => s.playing);
  if (streamId === null || channel === null || channel.stream_id !== streamId || !audioOnly) return null;
  // Mode "off" keeps the compact picker, so the preview can switch it back on.
  return <AudioVisualizer mode={mode} channel={channel} playing={playing} compact onModeChange={setMode} />;
}
