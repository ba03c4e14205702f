import assert from "node:assert/strict";

// Fails unless `actual` has every field of the documented example, with the
// same JSON type, all the way down (arrays by their first element).
export function assertShape(actual, documented, path = "$") {
  const kind = (v) => (v === null ? "null" : Array.isArray(v) ? "array" : typeof v);
  assert.equal(kind(actual), kind(documented), `${path}: ${kind(actual)} em vez de ${kind(documented)}`);
  if (kind(documented) === "array" && documented.length > 0) {
    assert.ok(actual.length > 0, `${path}: lista vazia`);
    assertShape(actual[0], documented[0], `${path}[0]`);
  } else if (kind(documented) === "object") {
    for (const key of Object.keys(documented)) {
      assert.ok(key in actual, `${path}.${key} ausente`);
      assertShape(actual[key], documented[key], `${path}.${key}`);
    }
  }
}
