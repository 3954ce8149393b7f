// Window-wide job queues: at most `limit` jobs run at a time, waiting jobs start in
// the order they arrived, and a job that fails fails only its own caller.

export interface JobLimiter {
  /** Runs the job when a place is free; answers what the job answers. */
  run<T>(job: () => Promise<T> | T): Promise<T>;
  /** Jobs running now. */
  readonly active: number;
  /** Jobs waiting for a place. */
  readonly waiting: number;
}

export function createJobLimiter(limit: number): JobLimiter {
  const places = Math.max(1, Math.floor(limit));
  const queue: (() => void)[] = [];
  let active = 0;

  const next = () => {
    while (active < places && queue.length > 0) {
      active += 1;
      queue.shift()!();
    }
  };

  return {
    run<T>(job: () => Promise<T> | T): Promise<T> {
      return new Promise<T>((resolve, reject) => {
        queue.push(() => {
          let answer: Promise<T>;
          try {
            answer = Promise.resolve(job());
          } catch (e) {
            answer = Promise.reject(e);
          }
          answer.then(resolve, reject).finally(() => {
            active -= 1;
            next();
          });
        });
        next();
      });
    },
    get active() {
      return active;
    },
    get waiting() {
      return queue.length;
    },
  };
}
