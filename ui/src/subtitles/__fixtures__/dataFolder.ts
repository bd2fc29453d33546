// The desktop's file service for tests that write subtitle files: the data
// folder is "/data/app/", and every written text is kept by its path.
import { vi } from 'vitest';

export const writtenFiles = new Map<string, string>();

export const fakeFileService = {
  resolveDirectory: vi.fn(async () => '/data/app/'),
  mkdir: vi.fn(async () => null),
  writeTextFile: vi.fn(async (path: string, text: string) => {
    writtenFiles.set(path, text);
    return null;
  }),
};
