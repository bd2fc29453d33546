// The quality badges and the channel scan, as the other features use them.
export { MetadataBadges, type BadgeLocation, type MetadataBadgesProps } from './MetadataBadges';
export {
  captureAndSaveMetadata,
  captureVideoMetadata,
  clearMetadataCache,
  getChannelMetadata,
  getChannelMetadataBySource,
  saveChannelMetadata,
  type ChannelMetadataRow,
  type VideoMetadata,
} from './channelMetadata';
export { formatProbeBadge, saveProbeBadges, type ProbeResult } from './probeBadges';
export {
  formatAudioChannels,
  formatKbps,
  getQualityLabel,
  normalizeAudioLabel,
  normalizeQualityLabel,
  qualityLabelMatchesFilter,
} from './qualityLabels';
export {
  cancelChannelProbe,
  checkProbeFfmpegStatus,
  probeSingleStream,
  probeStreamUserAgents,
  type FfmpegProbeStatus,
  type UserAgentProbeResult,
  pauseChannelProbe,
  resumeChannelProbe,
  startChannelProbe,
  type ProbeChannelInput,
  type ProbeOptions,
  type ProbeProgress,
  type ProbeScan,
  type ProbeSummary,
} from './probeClient';
