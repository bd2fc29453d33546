// For the DVR's tests that fake the clock's intervals: Testing Library's
// waitFor polls on the faked interval, so this waits on real timeouts instead.
import { act } from '@testing-library/react';

export async function until(check: () => void, tries = 150): Promise<void> {
  for (let i = 0; ; i++) {
    try {
      check();
      return;
    } catch (error) {
      if (i > tries) throw error;
      await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    }
  }
}
