/** A Trelwick engine running as WebAssembly in this Node process. */
export interface Engine {
  /** Called once for every line the engine writes (no line end). */
  onLine: ((line: string) => void) | null;
  /** Called once the engine has quit. */
  onExit: (() => void) | null;
  /** False once the engine has quit. */
  readonly running: boolean;
  /** Sends one UCI command line (or several, separated by line ends). */
  send(line: string): void;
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
}

export function createEngine(options?: EngineOptions): Promise<Engine>;
