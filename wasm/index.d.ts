/** A Trelwick engine running as WebAssembly in this Node process. */
export interface Engine {
  /** Called once for every line the engine writes (no line end): its text, or its bytes with `bytes`. */
  onLine: ((line: string) => void) | ((line: Uint8Array) => void) | null;
  /** Called once the engine has ended: status 0 after "quit", 1 when it cannot go on (its last lines say why). */
  onExit: ((status: number) => void) | null;
  /** False once the engine has quit. */
  readonly running: boolean;
  /** Sends one UCI command line (or several, separated by line feeds), as text or bytes. */
  send(line: string | Uint8Array): void;
  /**
   * Input has ended: lets a count or benchmark still running finish, then
   * quits. Resolves with whether the last command succeeded.
   */
  finish(): Promise<boolean>;
  /** The Emscripten module; `module.FS` is its file system (the host's own under Node). */
  readonly module: unknown;
}

export interface EngineOptions {
  /** The most search threads the engine may use ("Threads" maximum); default: the processor cores. */
  threads?: number;
  /** onLine gets each line's bytes as the engine wrote them, not text. */
  bytes?: boolean;
}

export function createEngine(options?: EngineOptions): Promise<Engine>;
