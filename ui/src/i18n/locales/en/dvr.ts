export const dvr = {
  failedToStartRecording: 'Failed to start recording',
  failedToConvertRecording: 'Failed to convert recording',
};
