// The few assertions the tests use, so that they import nothing from outside.

export class AssertionError extends Error {}

function equal(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a as object), kb = Object.keys(b as object);
  return ka.length === kb.length &&
    ka.every((k) =>
      Object.hasOwn(b as object, k) &&
      equal((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k])
    );
}

export function assertEquals(actual: unknown, expected: unknown, message = ""): void {
  if (!equal(actual, expected)) {
    throw new AssertionError(
      `${message ? message + ": " : ""}${Deno.inspect(actual)} is not ${Deno.inspect(expected)}`,
    );
  }
}

export function assert(value: unknown, message = "expected a true value"): asserts value {
  if (!value) throw new AssertionError(message);
}

export function assertFalse(value: unknown, message = "expected a false value"): void {
  if (value) throw new AssertionError(message);
}

export function assertStringIncludes(text: string, part: string): void {
  if (!text.includes(part)) throw new AssertionError(`"${text}" does not include "${part}"`);
}
