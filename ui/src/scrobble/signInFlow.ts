// The sign-in both accounts share: ask the service for a code the user
// enters on another device, count down its life each second, and ask every
// few seconds whether it was approved. An answer that ends the flow (success,
// an error, the code running out, a cancel) stops both timers; a poll still
// on its way when the flow ended is not heard.
import type { PollResult } from './types';

export interface IssuedCode {
  /** What the user types in. */
  userCode: string;
  /** Where they type it. */
  url: string;
  /** What the polls ask about. */
  pollCode: string;
  expiresIn: number;
  intervalSeconds: number;
}

export interface SignInService {
  issue(): Promise<IssuedCode>;
  poll(pollCode: string): Promise<PollResult>;
}

export type SignInState =
  | { phase: 'idle' }
  | { phase: 'starting' }
  | { phase: 'polling'; userCode: string; url: string; remaining: number }
  | { phase: 'success' }
  /** `error` is the service's text; `expired` says the code ran out or the start failed. */
  | { phase: 'error'; error: unknown; expired: boolean };

export class SignInFlow {
  private ticker: ReturnType<typeof setInterval> | null = null;
  private poller: ReturnType<typeof setInterval> | null = null;
  private run = 0;
  private polling = false;
  state: SignInState = { phase: 'idle' };

  constructor(
    private readonly service: SignInService,
    private readonly onChange: (state: SignInState) => void,
  ) {}

  private set(state: SignInState): void {
    this.state = state;
    this.onChange(state);
  }

  private stopTimers(): void {
    if (this.ticker !== null) clearInterval(this.ticker);
    if (this.poller !== null) clearInterval(this.poller);
    this.ticker = null;
    this.poller = null;
  }

  private end(state: SignInState): void {
    this.run += 1;
    this.stopTimers();
    this.set(state);
  }

  async begin(): Promise<void> {
    this.end({ phase: 'starting' });
    const run = this.run;
    let code: IssuedCode;
    try {
      code = await this.service.issue();
    } catch (error) {
      if (run === this.run) this.end({ phase: 'error', error, expired: true });
      return;
    }
    if (run !== this.run) return;
    const endsAt = Date.now() + code.expiresIn * 1000;
    const remaining = () => Math.max(0, Math.ceil((endsAt - Date.now()) / 1000));
    this.set({ phase: 'polling', userCode: code.userCode, url: code.url, remaining: remaining() });
    this.ticker = setInterval(() => {
      const left = remaining();
      if (left <= 0) this.end({ phase: 'error', error: null, expired: true });
      else this.set({ phase: 'polling', userCode: code.userCode, url: code.url, remaining: left });
    }, 1000);
    this.poller = setInterval(() => void this.pollOnce(run, code.pollCode), code.intervalSeconds * 1000);
  }

  private async pollOnce(run: number, pollCode: string): Promise<void> {
    if (this.polling) return;
    this.polling = true;
    let result: PollResult;
    try {
      result = await this.service.poll(pollCode);
    } catch {
      result = { success: false };
    } finally {
      this.polling = false;
    }
    if (run !== this.run) return;
    if (result.success) this.end({ phase: 'success' });
    else if (result.error !== undefined) this.end({ phase: 'error', error: result.error, expired: false });
  }

  cancel(): void {
    this.end({ phase: 'idle' });
  }

  /** Stops the timers without telling anyone: the screen is going away. */
  dispose(): void {
    this.run += 1;
    this.stopTimers();
  }
}
