/** What `stat` tells of a file or directory of the engine's file system. */
export interface FileStatus {
  /** Size in bytes. */
  size: number;
  /** File kind and permission bits, as POSIX `st_mode`. */
  mode: number;
  mtime: Date;
}

/**
 * The engine module's file system (Emscripten's `FS`), where "EvalFile" and
 * "SyzygyPath" look for files. Under Node it is the host's own: paths are
 * the host's paths. In a browser it is in memory and starts empty.
 * Functions throw an `Error` when the system call fails.
 */
export interface FileSystem {
  writeFile(path: string, data: string | ArrayBufferView, options?: { flags?: string }): void;
  readFile(path: string, options: { encoding: 'utf8'; flags?: string }): string;
  readFile(path: string, options?: { encoding?: 'binary'; flags?: string }): Uint8Array;
  mkdir(path: string, mode?: number): void;
  readdir(path: string): string[];
  rename(oldPath: string, newPath: string): void;
  unlink(path: string): void;
  rmdir(path: string): void;
  stat(path: string): FileStatus;
  isDir(mode: number): boolean;
  isFile(mode: number): boolean;
}

/** The Emscripten module the engine runs in. */
export interface EngineModule {
  readonly FS: FileSystem;
}

/**
 * A Trelwick engine running as WebAssembly in this Node process. `Line` is
 * what `onLine` receives: text, or with `createEngine({bytes: true})` each
 * line's bytes as the engine wrote them.
 */
export interface Engine<Line extends string | Uint8Array = string> {
  /** Called once for every line the engine writes (no line end). */
  onLine: ((line: Line) => void) | null;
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
  /** The module; `module.FS` is its file system. */
  readonly module: EngineModule;
}

export interface EngineOptions {
  /** The most search threads the engine may use ("Threads" maximum); default: the processor cores. */
  threads?: number;
  /** onLine gets each line's bytes as the engine wrote them, not text. */
  bytes?: boolean;
  /** Runs the browsers' build without threads instead (for tests: it cannot see the host's files). */
  singleThread?: boolean;
}

export function createEngine(options: EngineOptions & { bytes: true }): Promise<Engine<Uint8Array>>;
export function createEngine(options?: EngineOptions & { bytes?: false }): Promise<Engine<string>>;
export function createEngine(options?: EngineOptions): Promise<Engine<string | Uint8Array>>;
