// Geometry of the trend chart in its 320 × 80 view box. A value of 0 sits at
// y = 72 and the greatest value (at least 5) at y = 8.

export const CHART_WIDTH = 320
export const CHART_HEIGHT = 80

export interface ChartPoint {
  x: number
  y: number
  value: number
}

export function chartPoints(values: number[]): ChartPoint[] {
  const n = values.length
  const top = Math.max(5, ...values)
  return values.map((value, i) => ({
    x: (i / Math.max(n - 1, 1)) * CHART_WIDTH,
    y: CHART_HEIGHT - (value / top) * 64 - 8,
    value,
  }))
}

export function linePath(points: ChartPoint[]): string {
  return points.map((p, i) => `${i === 0 ? 'M' : 'L'} ${p.x} ${p.y}`).join(' ')
}

// From the base line's left end through every point to its right end, closed.
export function areaPath(points: ChartPoint[]): string {
  const through = points.map((p) => `L ${p.x} ${p.y}`).join(' ')
  return `M 0 ${CHART_HEIGHT} ${through} L ${CHART_WIDTH} ${CHART_HEIGHT} Z`
}
