// Recordings as the player and the shell need them: the DVR's start, the
// progress of a recording being watched, the desktop's link requests and its
// news of a folder that cannot take a recording.
export { getDvrRecordingProgress, startDvr, updateDvrRecordingProgress, updatePlayingStream } from './dvrOperations';
export { useDvrResolveUrlHandler } from './useDvrResolveUrlHandler';
export { useDvrStorageAlerts } from './useDvrStorageAlerts';
// The DVR screen, and the mark of a recording that the guide and the title bar show.
export { DvrDashboard } from './dashboard/DvrDashboard';
export { RecordingIndicator } from './RecordingIndicator';
export { useRecordingSchedules } from './useRecordingSchedules';
// The recording entries of a guide programme's menu, with their dialogs.
export { type RecordTarget } from './scheduling/programRecording';
export { useProgramRecording } from './scheduling/useProgramRecording';
// A channel recorded for a span the user chose: from now, or a date and time range.
export { channelScheduleRequest, scheduleUnlessDeclined, type ChannelSpan } from './scheduling/channelRecording';
export { failureText } from './scheduling/programRecording';
export { everyDayCount } from './scheduling/scheduleRules';
export { getDvrSettings } from './dvrOperations';
// A recording of the playing channel from now, asked for from the player's bar.
export { detectScheduleConflicts, scheduleRecording, type ScheduleRequest } from './dvrOperations';
