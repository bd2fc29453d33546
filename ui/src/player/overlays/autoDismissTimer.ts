// The countdown that closes a panel by itself: one tick a second, paused while
// the pointer rests on the panel, closed at zero.
export class AutoDismissTimer {
  private timer: ReturnType<typeof setInterval> | null = null;
  private secondsRemaining: number;
  private isPaused = false;

  constructor(
    private onClose: () => void,
    private readonly onTick: (seconds: number) => void = () => undefined,
    seconds = 5,
  ) {
    this.secondsRemaining = seconds;
  }

  updateOnClose(onClose: () => void): void {
    this.onClose = onClose;
  }

  setPaused(paused: boolean): void {
    this.isPaused = paused;
  }

  getIsPaused(): boolean {
    return this.isPaused;
  }

  reset(seconds = 5): void {
    this.secondsRemaining = seconds;
    this.onTick(seconds);
  }

  start(): void {
    this.isPaused = false;
    this.stop();
    this.timer = setInterval(() => this.tick(), 1000);
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  getSecondsRemaining(): number {
    return this.secondsRemaining;
  }

  getIsRunning(): boolean {
    return this.timer !== null;
  }

  private tick(): void {
    if (this.isPaused) return;
    if (this.secondsRemaining <= 1) {
      this.stop();
      this.secondsRemaining = 0;
      this.onTick(0);
      this.onClose();
      return;
    }
    this.secondsRemaining -= 1;
    this.onTick(this.secondsRemaining);
  }
}
