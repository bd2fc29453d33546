// The change bus: every writer of the library database announces the table it
// touched, and live queries re-run from it instead of polling.

export type DbChangeType = 'add' | 'update' | 'delete' | 'clear';

export interface DbChange {
  tableName: string;
  type: DbChangeType;
  keys?: unknown[];
}

export type DbListener = (change: DbChange) => void;

interface Subscription {
  listener: DbListener;
  tableName?: string;
}

export class DbEventBus {
  private listeners: Subscription[] = [];
  private gateDepth = 0;
  private gatedTables = new Set<string>();

  subscribe(listener: DbListener): () => void;
  subscribe(tableName: string, listener: DbListener): () => void;
  subscribe(tableOrListener: string | DbListener, maybeListener?: DbListener): () => void {
    const subscription: Subscription =
      typeof tableOrListener === 'function'
        ? { listener: tableOrListener }
        : { listener: maybeListener as DbListener, tableName: tableOrListener };
    this.listeners.push(subscription);
    return () => {
      this.listeners = this.listeners.filter((s) => s !== subscription);
    };
  }

  notify(tableName: string, type: DbChangeType, keys?: unknown[]): void {
    if (this.gateDepth > 0) {
      this.gatedTables.add(tableName);
      return;
    }
    const change: DbChange = keys === undefined ? { tableName, type } : { tableName, type, keys };
    // A listener that unsubscribes others while being called must not skip anyone of this round.
    for (const subscription of [...this.listeners]) {
      if (subscription.tableName === undefined || subscription.tableName === tableName) subscription.listener(change);
    }
  }

  openSyncGate(): void {
    this.gateDepth += 1;
  }

  closeSyncGate(): void {
    if (this.gateDepth === 0) return;
    this.gateDepth -= 1;
    if (this.gateDepth > 0 || this.gatedTables.size === 0) return;
    const tables = [...this.gatedTables];
    this.gatedTables.clear();
    for (const table of tables) this.notify(table, 'update');
  }
}

export const dbEvents = new DbEventBus();

/**
 * Runs `fn` with announcements folded: each table touched meanwhile is announced
 * once, as "update", when the outermost gate closes.
 */
export async function withSyncGate<T>(fn: () => Promise<T> | T, bus: DbEventBus = dbEvents): Promise<T> {
  bus.openSyncGate();
  try {
    return await fn();
  } finally {
    bus.closeSyncGate();
  }
}
