// The probe manager screen, as the shell mounts it.
export { ChannelProbeHost } from './ChannelProbeHost';
export { ChannelProbeManager, type ChannelProbeManagerProps } from './ChannelProbeManager';
export { computeProbeHealth, type ProbeHealth } from './probeHealth';
