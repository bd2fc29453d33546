// Types of fake_tvmaze.mjs for the Vitest suites that start the fake TVmaze.
export interface FakeTvMaze {
  url: string;
  targets: string[];
  down: boolean;
  stop(): Promise<void>;
}
export const TVMAZE_FIXTURES: string;
export function startFakeTvMaze(): Promise<FakeTvMaze>;
