import { vi } from "vitest";

// Stands in for the shell's `window.__BRIVOLA__`. `handlers` maps a command to
// its reply, or to a function of the arguments giving the reply (a thrown
// text, or a rejected promise, is the command's failure). `emit` delivers an
// event to the page's listeners as the shell does.
export function installFakeBridge(handlers = {}) {
  const callbacks = new Map();
  let listeners = [];
  let nextId = 1;

  const invoke = vi.fn(async (command, args = {}) => {
    if (command === "plugin:event|listen") {
      const id = nextId++;
      listeners.push({ id, event: args.event, handler: args.handler });
      return id;
    }
    if (command === "plugin:event|unlisten") {
      listeners = listeners.filter((l) => l.id !== args.eventId);
      return null;
    }
    if (!(command in handlers)) throw `command ${command} not found`;
    const reply = handlers[command];
    return typeof reply === "function" ? reply(args) : reply;
  });

  window.__BRIVOLA__ = {
    invoke,
    transformCallback(fn) {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };

  return {
    handlers,
    invoke,
    // The argument objects of every call of `command`, in order.
    calls: (command) => invoke.mock.calls.filter(([c]) => c === command).map(([, args]) => args),
    commands: () => invoke.mock.calls.map(([c]) => c),
    listening: () => listeners.map((l) => l.event),
    emit(event, payload) {
      for (const l of listeners.filter((x) => x.event === event)) {
        callbacks.get(l.handler)?.({ event, id: l.id, payload });
      }
    },
  };
}

// A promise with its settling functions, for replies that a test holds back.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
